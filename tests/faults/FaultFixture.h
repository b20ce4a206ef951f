#pragma once
// A scratch folder per test, and small helpers to make and compare files.
#include "store/ContactList.h"

#include <functional>
#include <string>

namespace karvel::test {

class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
void FillContacts(ContactList& list, int count, const std::string& prefix);

// Runs `body` in a child process under the unprivileged account "nobody", so
// that permission bits apply even when the tests run as root. Returns the
// child's exit status (0 when every check in it held).
int RunAsNobody(const std::function<int()>& body);

} // namespace karvel::test
