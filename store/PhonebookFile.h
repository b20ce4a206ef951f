#pragma once
// The phone book file: fixed records of 368 bytes (version 1: 247 bytes), no
// header. Errors throw FileError; the contacts read before an error stay in
// the list.
#include "store/ContactList.h"
#include "store/StatusLine.h"

#include <functional>
#include <string>

namespace karvel {

inline constexpr int RecordSize = 368;
inline constexpr int Version1RecordSize = 247;

// Told of `count` contacts just decoded from the file, on the thread that
// decoded them (any of the list's workers), while their texts are still at
// hand: they are to hold positions first .. first + count - 1 of the list.
// Each contact the load appends is told once. Contacts may be told that do
// not join after all (the file changed or memory ran out during the read;
// then some are told twice).
using ContactsDecoded = std::function<void(int first, const Contact* contacts, int count)>;

// Appends every record of a current-layout file.
void LoadPhonebook(ContactList&, const std::string& path, StatusLine&);
// The same, telling `decoded` of the contacts as they are decoded.
void LoadPhonebook(ContactList&, const std::string& path, StatusLine&,
                   const ContactsDecoded& decoded);
// Appends every record of a version 1 file (categories + 8, no notes).
void ConvertPhonebook(ContactList&, const std::string& path, StatusLine&);
// Writes every contact, replacing the file only once the new content is
// complete on disk; on failure the old file is left as it was.
void SavePhonebook(const ContactList&, const std::string& path, StatusLine&);

enum class PhonebookLayout { Current, Version1 };
struct LayoutChoice
{
    PhonebookLayout Layout = PhonebookLayout::Current;
    // False when neither the length nor the records settled it and the
    // choice fell back on NeedRefresh: such a conversion is written back
    // only when the user agrees.
    bool Certain = true;
};
// Which layout OpenPhonebook reads. A layout fits when the length is a whole
// number of its records and every length byte of them is within its field;
// the current layout wins when both fit. Where neither fits, the one whose
// whole records read cleanly is taken, and otherwise NeedRefresh decides.
// Reads the file, a large one on the given workers (the list's); throws
// FileError.
LayoutChoice RecognisePhonebookLayout(const std::string& path, bool needRefresh,
                                      WorkerPool* workers = nullptr);

// One record, for tests and the fuzzers.
void EncodeRecord(const Contact&, unsigned char (&record)[RecordSize]);
Contact DecodeRecord(const unsigned char* record, int recordSize);

} // namespace karvel
