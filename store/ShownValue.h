#pragma once
// A value may hold megabytes (an import keeps every value whole), but the
// window never needs more of it than fits on a screen: captions, columns,
// the printed listing and the editor take at most its first few thousand
// characters, so that a huge value cannot stall them.
#include <cstddef>
#include <string>
#include <string_view>

namespace karvel {

inline constexpr std::size_t ShownValueLimit = 4096;

inline bool ValueShortened(const std::string& value)
{
    return value.size() > ShownValueLimit;
}

// The part of `value` that is shown.
inline std::string_view ShownValue(const std::string& value)
{
    return std::string_view(value).substr(0, ShownValueLimit);
}

} // namespace karvel
