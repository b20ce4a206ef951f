#include "FaultFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace karvel::test {

ScratchFolder::ScratchFolder()
{
    std::string pattern = "/tmp/karvel-faults-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    (void)std::system(command.c_str());
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void FillContacts(ContactList& list, int count, const std::string& prefix)
{
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = prefix + " " + std::to_string(i);
        c.Company = "Company \xE9 " + std::to_string(i % 97);
        c.Phone = "+1 555 " + std::to_string(1000 + i);
        c.Address = "Street " + std::to_string(i);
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
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace karvel::test
