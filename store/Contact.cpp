/*
 * Maps a sub-item index to the matching text of a contact and to its capacity, and uses both to
 * check whether any text exceeds its limit.
 */
#include "store/Contact.h"

#include <stdexcept>

namespace karvel {

std::string& Contact::SubItem(int i)
{
    // Casting const away is sound because this overload runs on a non-const contact.
    return const_cast<std::string&>(static_cast<const Contact&>(*this).SubItem(i));
}

const std::string& Contact::SubItem(int i) const
{
    switch (i) {
    case SubCompany:
        return Company;
    case SubPhone:
        return Phone;
    case SubFax:
        return Fax;
    case SubEMail:
        return EMail;
    case SubAddress:
        return Address;
    case SubNotes:
        return Notes;
    }
    throw std::out_of_range("Contact::SubItem index " + std::to_string(i));
}

int SubItemCapacity(int i)
{
    // Listed in SubItemIndex order, since the index picks the entry directly.
    static constexpr int capacities[SubItemCount] = {
        CompanyCapacity, PhoneCapacity, FaxCapacity, EMailCapacity, AddressCapacity, NotesCapacity};
    if (i < 0 || i >= SubItemCount)
        throw std::out_of_range("SubItemCapacity index " + std::to_string(i));
    return capacities[i];
}

bool HoldsTextLongerThanKept(const Contact& c)
{
    // A text of exactly the capacity still fits: 40 characters pass, 41 do not.
    if (c.Name.size() > static_cast<std::size_t>(NameCapacity))
        return true;
    for (int i = 0; i < SubItemCount; ++i)
        if (c.SubItem(i).size() > static_cast<std::size_t>(SubItemCapacity(i)))
            return true;
    return false;
}

} // namespace karvel
