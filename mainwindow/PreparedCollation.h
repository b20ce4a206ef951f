#pragma once
// The collation the sorts use, made ahead on a thread of its own: building
// ICU's tailored collator and the per-byte tables takes some 10-25 ms, which
// the window spends while it loads the phone book rather than in the first
// sort.
#include "mainwindow/Collation.h"

#include <future>
#include <memory>
#include <string>

namespace karvel {

class PreparedCollation
{
public:
    // Starts making the collation of the environment's locale (once).
    void Prepare();
    // The collation, made now if it was not prepared or if the environment
    // names another locale than it did then. The first call decides; later
    // ones return the same collation. Rethrows the error of making it.
    const Collation& Get();

private:
    std::string locale_;
    std::future<std::unique_ptr<Collation>> pending_;
    std::unique_ptr<Collation> ready_;
};

} // namespace karvel
