#pragma once
// A contact and the server's card of it: what the card gives the phone book,
// and the card an upload sends, which changes only what the phone book
// changed.
#include "store/Contact.h"

#include <array>
#include <optional>
#include <string>

namespace karvel {

// The contact the first card of a server's text gives, as the phone book
// keeps it (texts cut to their fields); none when the text holds no card.
std::optional<Contact> ContactOfCard(const std::string& card,
                                     const std::array<std::string, 15>& categoryNames);

// The card an upload sends: the server's last card `serverCard` with the
// properties of every field where `contact` differs from what that card
// gives replaced by the contact's, everything else as the server had it;
// its UID set to `uid`. An empty serverCard (or one that holds no card)
// gives a new card of the contact alone.
std::string CardForUpload(const std::string& serverCard, const Contact& contact,
                          const std::string& uid, const std::array<std::string, 15>& categoryNames);

// The UID a card gives, empty when it has none.
std::string UidOfCard(const std::string& card);

// A fresh random UID (a UUID, version 4).
std::string NewCardUid();

} // namespace karvel
