/*
 * Asks the C library and the kernel afresh at each call and turns a failed lookup into an empty
 * optional, not an error.
 */
#include "mainwindow/AboutFacts.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace karvel {

std::optional<std::string> FullNameOfGecos(const char* gecos)
{
    if (!gecos)
        return std::nullopt;
    std::string name(gecos, std::strcspn(gecos, ","));
    if (name.empty())
        return std::nullopt;
    return name;
}

std::string MemoryFigure(std::uint64_t bytes)
{
    // The division drops the remainder: 2047 bytes give "1 KB".
    return std::to_string(bytes / 1024) + " KB";
}

std::optional<std::string> SystemAboutFacts::Owner()
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = account_
                     ? getpwnam_r(account_->c_str(), &entry, buffer.data(), buffer.size(), &found)
                     : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: 16384 bytes double up to 1 MiB, after which the
        // lookup gives nothing.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A missing account is no error: rc is 0 and found stays null.
        if (rc != 0 || !found)
            return std::nullopt;
        // pw_gecos points into buffer, so the name must be copied out before returning.
        return FullNameOfGecos(found->pw_gecos);
    }
}

std::optional<std::string> SystemAboutFacts::Organisation()
{
    const char* value = std::getenv("ORGANIZATION");
    if (!value)
        return std::nullopt;
    // A variable set to nothing gives an empty text, not nullopt.
    return std::string(value);
}

std::optional<std::uint64_t> SystemAboutFacts::PhysicalMemory()
{
    struct sysinfo info
    {
    };
    if (sysinfo(&info) != 0)
        return std::nullopt;
    // totalram counts units of mem_unit bytes; widening it first keeps the product from wrapping
    // where long has 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

} // namespace karvel
