#pragma once
// Shared by the fuzzers: the readers take paths, so each input is written to
// a scratch file of this process first.
#include <cstddef>
#include <cstdint>
#include <string>

namespace karvel::fuzz {

// A file path private to this process, rewritten with the given bytes.
const std::string& WriteScratchFile(const std::uint8_t* data, std::size_t size, int slot = 0);

// Aborts with a message when a property the fuzzer checks does not hold.
[[noreturn]] void Fail(const char* what);

} // namespace karvel::fuzz
