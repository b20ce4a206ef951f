#pragma once
// What long operations report their progress through. Panel 0 holds counts,
// panel 1 the name of the running operation; an empty text clears a panel.
#include <string>

namespace karvel {

struct StatusLine {
    virtual void UpdateStatusLine(int panel, const std::string& text) = 0;
    virtual ~StatusLine() = default;
};

// For callers that have nowhere to show progress.
struct NoStatusLine final : StatusLine {
    void UpdateStatusLine(int, const std::string&) override {}
};

// "%d object(s)"
std::string ObjectCountText(long long count);

} // namespace karvel
