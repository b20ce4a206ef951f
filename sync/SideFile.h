#pragma once
// The side file: what the phone book remembers of its synchronisation, kept
// beside the phone book file (KRV36.SYN beside KRV36.KRV), because the phone
// book file itself has no room for it and must stay as it is.
//
// Format, version 1. Every number is unsigned little-endian; a "text" is a
// u32 byte count followed by that many bytes (UTF-8 where it is a card or an
// address, ASCII otherwise); a "digest" is 16 bytes.
//
//   magic        8 bytes  "KRVSYN\r\n"
//   version      u32      1
//   phone book   the phone book file as it was just after the save this side
//                file belongs to:
//                  u64 size
//                  u64 modified seconds, u32 modified nanoseconds
//                  u64 status change seconds, u32 status change nanoseconds
//                  u64 device, u64 inode
//                  u8  1 when the next 32 bytes are the file's digest, else 0
//                  32 bytes BLAKE2b-256 digest of the file (zero when not taken)
//   address book text     the address book URL
//   sync token   text
//   records      u32 count, then per record:
//                  u32    position of its contact in the saved phone book
//                         (0-based), or 0xFFFFFFFF for a contact deleted
//                         here since the last synchronisation
//                  digest the contact as saved (DigestOf)
//                  digest the contact at the last synchronisation
//                  text   UID
//                  text   href
//                  text   ETag
//                  text   the server's card at the last synchronisation
//   check        32 bytes BLAKE2b-256 of every byte before it
//
// Limits a reader enforces (a file beyond them is damaged): an address book
// URL, sync token, UID, href or ETag of at most 64 KiB, a card of at most
// 16 MiB, no two records at one position. Nothing may follow the check.
//
// A reader of a later version that finds a higher version number sets the
// file aside like a damaged one rather than guessing.
#include "store/ContactList.h"
#include "store/FileFingerprint.h"
#include "sync/SyncState.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {

inline constexpr std::uint32_t SideFileVersion = 1;
inline constexpr std::uint32_t NoPosition = 0xFFFFFFFF;

// A side file that cannot be read: damaged, cut short, of a later version.
class SideFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One record of the side file.
struct SideFileRecord
{
    std::uint32_t position = NoPosition;
    ContentDigest savedDigest{};
    SyncRecord record;

    bool operator==(const SideFileRecord&) const = default;
};

// Everything a side file holds.
struct SideFileContent
{
    FileFingerprint
        phonebook; // Taken, Exists, Size, Modified, Changed, Device, Inode, Digested, Digest
    std::string addressBookUrl;
    std::string syncToken;
    std::vector<SideFileRecord> records;
};

// The bytes of a side file, and back. DecodeSideFile throws SideFileError.
std::string EncodeSideFile(const SideFileContent& content);
SideFileContent DecodeSideFile(std::string_view bytes);

// Where the side file of a phone book is: the phone book's path with its
// extension replaced by ".SYN".
std::string SideFilePath(const std::string& phonebookPath);

// Writes the side file of the phone book that was just saved from `list` to
// phonebookPath, whose state after the save is `savedPhonebook` (a
// fingerprint with or without its digest; one not Taken is taken here, from
// the file's state alone). Writes nothing when the state is Empty: a phone
// book that never took part in a synchronisation gets no side file. The file
// is replaced atomically and only its owner may read it. Throws FileError.
// Called after every save of the phone book and after every synchronisation
// (whose records change even where no contact did: save the phone book first
// when the list is Modified). A read-only window never calls this.
void WriteSideFile(const std::string& phonebookPath, const ContactList& list,
                   const SyncState& state, const FileFingerprint& savedPhonebook);

// What reading a side file found.
struct SideFileLoad
{
    SyncState state;
    // The side file was damaged, foreign or of a later version; it now
    // goes by setAsidePath, and the synchronisation starts afresh.
    bool setAside = false;
    std::string setAsidePath;
    std::string problem; // why it was set aside, for a note to the user
    // The phone book had been changed by something else since the side file
    // was written, so its contacts were matched to the records by content.
    bool matchedByContent = false;
    // Records that found no contact in a phone book changed by something
    // else. They are dropped rather than taken as deletions here, so that
    // their cards come back instead of being deleted on the server.
    int unmatched = 0;
};

// Reads the side file of the phone book just loaded from phonebookPath into
// `list` (whose state at the load is `loadedPhonebook`) and gives each of its
// contacts the sync key of its record. A missing side file gives an empty
// state. A damaged or foreign one never stops the phone book from loading:
// it is set aside (renamed to end in ".damaged") and the state is empty.
// Throws FileError only when the side file exists and cannot be read at all.
// A read-only window, which never synchronises, need not read it (setting a
// damaged file aside renames it).
SideFileLoad ReadSideFile(const std::string& phonebookPath, ContactList& list,
                          const FileFingerprint& loadedPhonebook);

// The records of a side file joined to the contacts of `list`: by position
// where the phone book is the one the side file was written for and each
// contact there is still the one saved, by content otherwise. Gives the
// contacts their keys; returns the state. `matchedByContent` and `unmatched`
// as in SideFileLoad.
SyncState AttachSideFile(ContactList& list, SideFileContent content,
                         const FileFingerprint& loadedPhonebook, bool& matchedByContent,
                         int& unmatched);

} // namespace karvel
