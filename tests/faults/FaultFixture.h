#pragma once
// Contacts to fill a list with, and checks run as an unprivileged account.
#include "store/ContactList.h"
#include "support/ScratchFolder.h"

#include <functional>
#include <string>

namespace karvel::test {

void FillContacts(ContactList& list, int count, const std::string& prefix);

// Runs `body` in a child process under the unprivileged account "nobody", so
// that permission bits apply even when the tests run as root. Returns the
// child's exit status (0 when every check in it held).
int RunAsNobody(const std::function<int()>& body);

} // namespace karvel::test
