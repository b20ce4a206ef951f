#include "settings/Password.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace karvel {
namespace {

constexpr std::string_view DigestPrefix = "$argon2id$";

void EnsureSodium()
{
    // sodium_init is safe to call again; a static keeps it to one real call.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("The password library could not be started");
}

// The cost a digest asks for, read from its "m=...,t=..." part. A digest in
// the settings file could ask for gigabytes of memory or hours of work; such a
// value was not made by this program and is refused rather than checked.
bool CostIsAcceptable(const std::string& digest)
{
    auto number = [&](std::string_view tag, unsigned long long& out) {
        auto at = digest.find(tag);
        if (at == std::string::npos)
            return false;
        at += tag.size();
        unsigned long long value = 0;
        std::size_t digits = 0;
        while (at < digest.size() && digest[at] >= '0' && digest[at] <= '9' && digits < 19) {
            value = value * 10 + static_cast<unsigned>(digest[at] - '0');
            ++at;
            ++digits;
        }
        out = value;
        return digits > 0 && digits < 19;
    };
    unsigned long long memoryKiB = 0;
    unsigned long long passes = 0;
    if (!number("$m=", memoryKiB) || !number(",t=", passes))
        return false;
    return memoryKiB <= crypto_pwhash_MEMLIMIT_SENSITIVE / 1024 &&
           passes <= crypto_pwhash_OPSLIMIT_SENSITIVE;
}

} // namespace

std::string MakePasswordCode(const std::string& password)
{
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("The password could not be encoded");
    return std::string(out);
}

bool CheckPassword(const std::string& passwordCode, const std::string& entry)
{
    if (!IsPasswordDigest(passwordCode))
        return passwordCode == entry;
    if (passwordCode.size() >= crypto_pwhash_STRBYTES ||
        passwordCode.find('\0') != std::string::npos || !CostIsAcceptable(passwordCode))
        return false;
    EnsureSodium();
    return crypto_pwhash_str_verify(passwordCode.c_str(), entry.data(), entry.size()) == 0;
}

bool IsPasswordDigest(const std::string& passwordCode)
{
    return passwordCode.starts_with(DigestPrefix);
}

} // namespace karvel
