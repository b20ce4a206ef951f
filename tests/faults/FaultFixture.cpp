/*
 * Fills lists with contacts that depend only on index and prefix, and runs a check in a forked
 * child that answers by exit status.
 */
#include "FaultFixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace karvel::test {

void FillContacts(ContactList& list, int count, const std::string& prefix)
{
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = prefix + " " + std::to_string(i);
        c.Company = "Company \xE9 " + std::to_string(i % 97);
        c.Phone = "+1 555 " + std::to_string(1000 + i);
        c.Address = "Street " + std::to_string(i);
        // Lengths cycle from 0 to 119, so contact 120 has empty notes again.
        c.Notes = std::string(static_cast<std::size_t>(i % 120), 'n');
        c.Category = i % 15;
        list.Add(std::move(c));
    }
}

int RunAsNobody(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 128, so a crash is not taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace karvel::test
