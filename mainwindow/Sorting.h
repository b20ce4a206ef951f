#pragma once
// The three sorts of the phone book. A sort is a one-time reordering of the
// contact list: every contact gets one key text, the keys are compared with
// the collation, and the list is reordered once (selection and focus move with
// their contacts). Setting Modified and reporting on the status line are the
// caller's business.
#include "mainwindow/Collation.h"
#include "store/Contact.h"
#include "store/ContactList.h"
#include "store/RawVector.h"

#include <functional>
#include <string>
#include <vector>

namespace karvel {

// The numbers stored as the Sort setting.
enum class SortKind { Name = 0, Company = 1, Category = 2 };

// The key text of a contact:
//   Name:     the name;
//   Company:  the company, one blank, the byte 0xFF (ÿ), then the name;
//   Category: the category in decimal with a "0" in front when it is below
//             10 ("02", "14", "255", "0-1" for -1), then the name.
std::string SortKeyText(const Contact& contact, SortKind kind);
// The same, appended to `out`, so that a buffer can serve many contacts.
void AppendSortKeyText(const Contact& contact, SortKind kind, std::string& out);

// The new order of the contacts, as ContactList::Reorder takes it: position k
// holds the old index order[k]. Contacts with equal keys keep their order.
// `meanwhile`, when given, runs once on the calling thread while the list's
// workers build the keys (on a short list: before); it must leave the
// contacts and their order as they are. The window paints its status line
// and hides the list there.
RawVector<int> SortedOrder(const ContactList& contacts, SortKind kind, const Collation& collation,
                           const std::function<void()>& meanwhile = nullptr);

// Sorts the list in place with one Reorder.
void SortContacts(ContactList& contacts, SortKind kind, const Collation& collation,
                  const std::function<void()>& meanwhile = nullptr);

} // namespace karvel
