#pragma once
// The stored form of the password: libsodium's Argon2id string, which always
// starts with "$argon2id$" and so can never be a plain password of the
// earlier version (those hold no lower-case letters).
#include <string>

namespace karvel {

std::string MakePasswordCode(const std::string& password);
// A digest is checked against the entry; any other value is a plain password
// of the earlier version and must equal the entry exactly.
bool CheckPassword(const std::string& passwordCode, const std::string& entry);
bool IsPasswordDigest(const std::string& passwordCode);

} // namespace karvel
