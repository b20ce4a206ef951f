#pragma once
// Finding contacts by text. Without Match case both texts are compared with
// only the letters a to z folded to capitals; every other byte, accented
// letters included, must be equal.
#include "store/Contact.h"
#include "store/ContactList.h"

#include <string>
#include <string_view>

namespace karvel {

// True when one of the seven text fields (the name, then Company, Phone, Fax,
// EMail, Address and Notes) holds `text` anywhere. An empty text matches
// nothing.
bool ContactContains(const Contact& contact, std::string_view text, bool matchCase);

// The find command: deselects every contact, then selects each one that
// contains the text. Focus and scrolling are left alone. Returns how many
// were selected.
int FindAll(ContactList& contacts, std::string_view text, bool matchCase);

// The field the quick find looks at.
enum class QuickFindField { Name, Company };

// The first contact in list order whose field begins with `text` (a to z
// folded), or -1 when none does or the text is empty.
int FindFirstBeginning(const ContactList& contacts, std::string_view text, QuickFindField field);

// The quick find: deselects every contact; then selects and focuses the
// first whose field begins with the text and scrolls it wholly into view.
// Returns its index, or -1.
int QuickFind(ContactList& contacts, std::string_view text, QuickFindField field);

} // namespace karvel
