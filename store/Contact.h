#pragma once
// One phone book entry. Texts are single-byte Windows-1252 bytes, exactly as
// stored in the phone book file; nothing here converts character sets.
#include <string>

namespace karvel {

// Field capacities in characters, as the phone book file stores them.
inline constexpr int NameCapacity = 40;
inline constexpr int CompanyCapacity = 40;
inline constexpr int PhoneCapacity = 20;
inline constexpr int FaxCapacity = 20;
inline constexpr int EMailCapacity = 40;
inline constexpr int AddressCapacity = 80;
inline constexpr int NotesCapacity = 120;

inline constexpr int CategoryCount = 15; // categories 0..14

// Positions of the secondary texts, in the order of the details columns.
enum SubItemIndex {
    SubCompany = 0,
    SubPhone = 1,
    SubFax = 2,
    SubEMail = 3,
    SubAddress = 4,
    SubNotes = 5
};
inline constexpr int SubItemCount = 6;

struct Contact
{
    std::string Name;
    int Category = 0; // normally 0..14; anything else is kept as it is
    std::string Company, Phone, Fax, EMail, Address, Notes;

    std::string& SubItem(int i);
    const std::string& SubItem(int i) const;

    bool operator==(const Contact&) const = default;
};

// The capacity of sub-item i (0 Company .. 5 Notes).
int SubItemCapacity(int i);

// Whether a text is longer than the phone book file keeps: the save cuts it.
bool HoldsTextLongerThanKept(const Contact&);

} // namespace karvel
