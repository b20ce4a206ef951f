#pragma once
// `karvel --query TEXT`: the contacts whose name, company or e-mail holds a
// text, as the lines an address-book query command of a mail program gives
// (mutt, neomutt, aerc): a first line of its own, then one line per contact,
// EMail TAB Name TAB Company, in UTF-8. The phone book is only read.
#include "store/ContactList.h"

#include <ostream>
#include <string>

namespace karvel {

inline constexpr const char* QueryFirstLine = "Searching...";

// True when the name, the company or the e-mail holds `ansiText` anywhere,
// the letters a to z folded as the find command folds them. An empty text
// matches nothing.
bool QueryMatches(const Contact& contact, const std::string& ansiText);

// Writes the first line and a line for every match in list order; returns
// how many matched. `utf8Text` is the text as typed.
int WriteQueryAnswer(const ContactList& contacts, const std::string& utf8Text, std::ostream& out);

// The whole command: reads the phone book at `phonebookPath` in the layout
// the settings file at `settingsPath` says (a missing file has no contacts),
// answers, and gives the exit status: 0 when something matched, 1 when
// nothing did, 2 when the phone book could not be read (the error on `err`).
int RunAddressQuery(const std::string& utf8Text, const std::string& phonebookPath,
                    const std::string& settingsPath, std::ostream& out, std::ostream& err);

} // namespace karvel
