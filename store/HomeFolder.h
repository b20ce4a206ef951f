#pragma once
// The user's home folder: $HOME, else the account's entry; "" when neither
// names one.
#include <string>

namespace karvel {

std::string HomeFolder();

} // namespace karvel
