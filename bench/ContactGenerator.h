#pragma once
// Realistic contacts for the benchmarks, the same for the same seed on every
// machine: European and American names, companies and addresses with accented
// letters in Windows-1252, field lengths spread up to each field's capacity,
// and some fields left empty, as in a phone book that has been used for years.
#include "store/Contact.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvel {
class ContactList;
}

namespace karvel::bench {

// A small, fast and portable generator (PCG32), so that the data does not
// depend on the standard library's distributions.
class Random
{
public:
    explicit Random(std::uint64_t seed);
    std::uint32_t Next();
    // Uniform in [0, bound).
    std::uint32_t Below(std::uint32_t bound);
    // True with the given chance in percent.
    bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }

private:
    std::uint64_t state_;
};

// One contact; every text fits its field's capacity.
Contact GenerateContact(Random& random);

std::vector<Contact> GenerateContacts(int count, std::uint32_t seed);

// Appends count generated contacts to the list.
void FillContactList(ContactList& list, int count, std::uint32_t seed);

// Writes a phone book file of count generated contacts in the current layout
// without keeping them all in memory. Returns the file's length in bytes.
long long WritePhonebookFile(const std::string& path, int count, std::uint32_t seed);

} // namespace karvel::bench
