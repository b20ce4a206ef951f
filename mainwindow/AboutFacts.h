#pragma once
// What the About box reads from the system at every showing: the owner (the
// full name of the user's account), the organisation (the ORGANIZATION
// environment variable) and the total physical memory. Behind an interface
// so that tests can give their own.
#include <cstdint>
#include <optional>
#include <string>

namespace karvel {

class AboutFacts
{
public:
    virtual ~AboutFacts() = default;
    // UTF-8 texts; nothing where the system has none.
    virtual std::optional<std::string> Owner() = 0;
    virtual std::optional<std::string> Organisation() = 0;
    // Bytes; nothing when the system does not say.
    virtual std::optional<std::uint64_t> PhysicalMemory() = 0;
};

// The full name of a GECOS field: the text before its first comma; nothing
// when that is empty.
std::optional<std::string> FullNameOfGecos(const char* gecos);

// The memory figure: whole kilobytes, in decimal, followed by " KB".
std::string MemoryFigure(std::uint64_t bytes);

// Reads the password database for the account of this process (or a given
// account), the environment and sysinfo().
class SystemAboutFacts final : public AboutFacts
{
public:
    SystemAboutFacts() = default;
    // Looks up this account instead of the one the process runs under.
    explicit SystemAboutFacts(std::string accountName) : account_(std::move(accountName)) {}

    std::optional<std::string> Owner() override;
    std::optional<std::string> Organisation() override;
    std::optional<std::uint64_t> PhysicalMemory() override;

private:
    std::optional<std::string> account_;
};

} // namespace karvel
