/*
 * Stores the synchronisation state of a phone book in a binary file beside it and ties it back to
 * the contacts on loading. WriteSideFile turns the in-memory sync keys into list positions and
 * digests and streams them through Encoder, which ends the file with a hash. ReadSideFile reverses
 * this: DecodeSideFile verifies the bytes, then AttachSideFile gives out new keys, by position if
 * the phone book is unchanged and by content otherwise. A key of 0 means that a contact has no
 * record. Encoder and Decoder calls must keep the same field order.
 */
#include "sync/SideFile.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sodium.h>
#include <sys/stat.h>
#include <unordered_set>

namespace karvel {
namespace {

// The closing CR LF makes a copy whose line ends were converted fail at the very first comparison.
constexpr char Magic[8] = {'K', 'R', 'V', 'S', 'Y', 'N', '\r', '\n'};
// Length of the unkeyed hash at the end of the file. It reveals accidental damage; anyone can
// compute it, so it proves nothing about who wrote the file.
constexpr std::size_t CheckBytes = 32;
// Encoder and Decoder apply the same limits, so whatever was written can be read back. Lowering
// one would make existing files with longer texts unreadable.
constexpr std::uint32_t ShortTextLimit = 64 * 1024;
constexpr std::uint32_t CardLimit = 16 * 1024 * 1024;
// The fewest bytes a record takes: position, two digests, four empty texts.
constexpr std::size_t SmallestRecord = 4 + 16 + 16 + 4 * 4;
// Encoded bytes are handed on in pieces of about this size.
constexpr std::size_t PieceBytes = 1 << 20;
constexpr const char* DamagedSuffix = ".damaged";

// Writes the format's numbers and texts, handing the bytes to `sink` in
// pieces, and keeps the check of everything written.
class Encoder
{
public:
    explicit Encoder(std::function<void(const std::string&)> sink) : sink_(std::move(sink))
    {
        crypto_generichash_init(&check_, nullptr, 0, CheckBytes);
    }

    // Data is appended whole before the size is tested, so a piece can exceed PieceBytes:
    // 1,000,000 waiting bytes and a card of 200,000 go out as one piece of 1,200,000.
    void Bytes(const void* data, std::size_t size)
    {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= PieceBytes)
            Flush();
    }
    void U8(std::uint8_t v) { Bytes(&v, 1); }
    // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    void U32(std::uint32_t v)
    {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(v >> (8 * i));
        Bytes(b, 4);
    }
    void U64(std::uint64_t v)
    {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(v >> (8 * i));
        Bytes(b, 8);
    }
    // A text is its length in four bytes followed by its bytes, without a terminator: "abc" takes
    // 7 bytes. The limit is tested before anything of the text is written, which also keeps the
    // length within 32 bits.
    void Text(const std::string& text, std::uint32_t limit)
    {
        if (text.size() > limit)
            throw std::length_error("a sync record's text is too long to keep");
        U32(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // No length goes before a digest, since its size is fixed by the type.
    void Digest(const ContentDigest& d) { Bytes(d.data(), d.size()); }

    // Appends the check and hands on the rest.
    void Finish()
    {
        // The waiting bytes must be flushed first so that the hash covers them. The hash itself
        // goes straight to the sink and is not hashed. Call this once, after the last field; the
        // hash state cannot be continued afterwards.
        Flush();
        unsigned char check[CheckBytes];
        crypto_generichash_final(&check_, check, CheckBytes);
        buffer_.assign(reinterpret_cast<const char*>(check), CheckBytes);
        sink_(buffer_);
        buffer_.clear();
    }

private:
    void Flush()
    {
        if (buffer_.empty())
            return;
        // Hash and sink receive the same bytes in the same order, so the check matches exactly
        // what was handed on.
        crypto_generichash_update(&check_, reinterpret_cast<const unsigned char*>(buffer_.data()),
                                  buffer_.size());
        sink_(buffer_);
        buffer_.clear();
    }

    // Receives a reference to buffer_, which is cleared right after the call, so the sink must use
    // or copy the bytes at once.
    std::function<void(const std::string&)> sink_;
    std::string buffer_;
    crypto_generichash_state check_;
};

void EncodeHeader(Encoder& out, const FileFingerprint& phonebook, const std::string& url,
                  const std::string& token)
{
    out.Bytes(Magic, sizeof Magic);
    out.U32(SideFileVersion);
    // Signed values are stored as their 64-bit pattern and cast back on reading, so a time before
    // 1970 survives: -1 is written as eight bytes of FF.
    out.U64(static_cast<std::uint64_t>(phonebook.Size));
    out.U64(static_cast<std::uint64_t>(phonebook.Modified.tv_sec));
    out.U32(static_cast<std::uint32_t>(phonebook.Modified.tv_nsec));
    out.U64(static_cast<std::uint64_t>(phonebook.Changed.tv_sec));
    out.U32(static_cast<std::uint32_t>(phonebook.Changed.tv_nsec));
    out.U64(static_cast<std::uint64_t>(phonebook.Device));
    out.U64(static_cast<std::uint64_t>(phonebook.Inode));
    out.U8(phonebook.Digested ? 1 : 0);
    if (phonebook.Digested) {
        out.Bytes(phonebook.Digest.data(), phonebook.Digest.size());
    } else {
        // The digest's place is filled even when there is none, so the header keeps its layout.
        // The decoder takes Digest.size() bytes here, which must equal this 32.
        const unsigned char zeros[32] = {};
        out.Bytes(zeros, sizeof zeros);
    }
    out.Text(url, ShortTextLimit);
    out.Text(token, ShortTextLimit);
}

// Writes two digests: saved describes the contact as it stands in the phone book now, the other is
// the one the sync record carries. AttachSideFile tries them in that order. A field added here
// must also go into DecodeSideFile and SmallestRecord.
void EncodeRecord(Encoder& out, std::uint32_t position, const ContentDigest& saved,
                  const SyncRecord& record)
{
    out.U32(position);
    out.Digest(saved);
    out.Digest(record.contentDigest);
    out.Text(record.uid, ShortTextLimit);
    out.Text(record.href, ShortTextLimit);
    out.Text(record.etag, ShortTextLimit);
    out.Text(record.serverCard, CardLimit);
}

// Reads the format back; every shortfall or excess is a SideFileError.
class Decoder
{
public:
    // Holds only a view, so the bytes must outlive the decoder. Text and Digest return copies.
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Left() const { return bytes_.size() - at_; }
    std::string_view Take(std::size_t n)
    {
        // Comparing with what is left, instead of adding n to at_, cannot overflow, and it keeps
        // at_ from passing the end, on which Left depends.
        if (n > Left())
            throw SideFileError("the side file is cut short");
        std::string_view piece = bytes_.substr(at_, n);
        at_ += n;
        return piece;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint32_t U32()
    {
        const std::string_view b = Take(4);
        std::uint32_t v = 0;
        // The cast to unsigned char matters: where char is signed, a byte such as 0x80 would be
        // extended with ones and spoil the higher bytes.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return v;
    }
    std::uint64_t U64()
    {
        const std::string_view b = Take(8);
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return v;
    }
    std::string Text(std::uint32_t limit)
    {
        const std::uint32_t size = U32();
        // Tested before the string is built, so a wrong length cannot ask for up to 4 GB.
        if (size > limit)
            throw SideFileError("a text of the side file is longer than allowed");
        return std::string(Take(size));
    }
    ContentDigest Digest()
    {
        ContentDigest d;
        std::memcpy(d.data(), Take(d.size()).data(), d.size());
        return d;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

long NanosecondsOf(std::uint32_t v)
{
    // The nanoseconds of a timespec run from 0 to 999,999,999.
    if (v >= 1000000000u)
        throw SideFileError("the side file's phone book time is not a time");
    return static_cast<long>(v);
}

// Whether the phone book that was loaded is the one the side file was
// written beside, as the save left it.
bool SamePhonebook(const FileFingerprint& written, const FileFingerprint& loaded)
{
    // Files of different size cannot hold the same bytes, so this settles most mismatches before
    // times or digests are compared.
    if (!loaded.Taken || !loaded.Exists || written.Size != loaded.Size)
        return false;
    if (SameState(written, loaded))
        return true;
    // Copied elsewhere (another file, times and identity) but the same bytes.
    return written.Digested && loaded.Digested && written.Digest == loaded.Digest;
}

std::string ReadWholeFile(const std::string& path, bool& missing)
{
    missing = false;
    std::string bytes;
    try {
        FileReader file(path);
        // A negative size would turn into a huge number in the cast, so it counts as 0. The size
        // is just a hint for the reservation; the loop reads until the file ends.
        bytes.reserve(static_cast<std::size_t>(std::max(0LL, file.Size())));
        char buffer[1 << 16];
        for (;;) {
            const std::size_t n = file.Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            bytes.append(buffer, n);
        }
    } catch (const FileError& e) {
        struct stat st
        {
        };
        // Only a file that does not exist counts as missing. Any other failure, such as a denied
        // permission, goes on to the caller, which would otherwise take an unreadable state for no
        // state. stat follows links, so a link to nothing counts as missing too.
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            missing = true;
            return {};
        }
        throw;
    }
    return bytes;
}

} // namespace

std::string EncodeSideFile(const SideFileContent& content)
{
    std::string bytes;
    // The pieces are collected in memory here, while WriteSideFile passes them to a file; the
    // format is the same.
    Encoder out([&](const std::string& piece) { bytes += piece; });
    EncodeHeader(out, content.phonebook, content.addressBookUrl, content.syncToken);
    out.U32(static_cast<std::uint32_t>(content.records.size()));
    for (const SideFileRecord& r : content.records)
        EncodeRecord(out, r.position, r.savedDigest, r.record);
    out.Finish();
    return bytes;
}

SideFileContent DecodeSideFile(std::string_view bytes)
{
    if (bytes.size() < sizeof Magic || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        throw SideFileError("the file is no side file of a phone book");
    // At least 8 bytes of magic, 4 of version and 32 of hash, 44 in all. Without this test the
    // subtraction below could wrap around.
    if (bytes.size() < sizeof Magic + 4 + CheckBytes)
        throw SideFileError("the side file is cut short");
    // The decoder does not see the closing hash, so a wrong length in a record cannot reach into
    // it.
    Decoder in(bytes.substr(0, bytes.size() - CheckBytes));
    in.Take(sizeof Magic);
    // The version is judged before the hash, so a file from a later program is named as such even
    // if its hash is made differently. For this, magic and version have to keep their places in
    // future formats.
    const std::uint32_t version = in.U32();
    if (version > SideFileVersion)
        throw SideFileError("the side file was written by a later version of the program");
    if (version == 0)
        throw SideFileError("the side file's version is not known");

    unsigned char check[CheckBytes];
    crypto_generichash(check, CheckBytes, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size() - CheckBytes, nullptr, 0);
    if (std::memcmp(check, bytes.data() + bytes.size() - CheckBytes, CheckBytes) != 0)
        throw SideFileError("the side file is damaged");

    SideFileContent content;
    FileFingerprint& print = content.phonebook;
    // These two are not stored: a side file is written beside a phone book that was there and had
    // been looked at.
    print.Taken = true;
    print.Exists = true;
    print.Size = static_cast<long long>(in.U64());
    print.Modified.tv_sec = static_cast<time_t>(in.U64());
    print.Modified.tv_nsec = NanosecondsOf(in.U32());
    print.Changed.tv_sec = static_cast<time_t>(in.U64());
    print.Changed.tv_nsec = NanosecondsOf(in.U32());
    print.Device = static_cast<dev_t>(in.U64());
    print.Inode = static_cast<ino_t>(in.U64());
    const std::uint8_t digested = in.U8();
    if (digested > 1)
        throw SideFileError("the side file's phone book digest is marked wrongly");
    print.Digested = digested == 1;
    std::memcpy(print.Digest.data(), in.Take(print.Digest.size()).data(), print.Digest.size());
    content.addressBookUrl = in.Text(ShortTextLimit);
    content.syncToken = in.Text(ShortTextLimit);

    const std::uint32_t count = in.U32();
    // With 520 bytes left and 52 as the smallest record, at most 10 records can follow. This stops
    // a wrong count before memory is reserved for it, and dividing avoids the overflow a product
    // could have.
    if (count > in.Left() / SmallestRecord)
        throw SideFileError("the side file claims more records than it holds");
    content.records.reserve(count);
    std::unordered_set<std::uint32_t> positions;
    positions.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        SideFileRecord& r = content.records.emplace_back();
        r.position = in.U32();
        // Records of deleted contacts all share NoPosition, so they are exempt. Other positions
        // must fit an int, as the contact list is indexed with one, and be unique, since a contact
        // holds a single sync key.
        if (r.position != NoPosition) {
            if (r.position > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
                throw SideFileError("a record of the side file has no place in a phone book");
            if (!positions.insert(r.position).second)
                throw SideFileError("two records of the side file claim one contact");
        }
        r.savedDigest = in.Digest();
        r.record.contentDigest = in.Digest();
        r.record.uid = in.Text(ShortTextLimit);
        r.record.href = in.Text(ShortTextLimit);
        r.record.etag = in.Text(ShortTextLimit);
        r.record.serverCard = in.Text(CardLimit);
    }
    // Every byte must be accounted for; a rest would mean that counts and content disagree.
    if (in.Left() != 0)
        throw SideFileError("the side file holds more than its records");
    return content;
}

std::string SideFilePath(const std::string& phonebookPath)
{
    const std::size_t slash = phonebookPath.rfind('/');
    const std::size_t dot = phonebookPath.rfind('.');
    // A dot counts only after the last slash and not as the first character after it:
    // "/a/book.vcf" gives "/a/book.SYN", "/a.b/book" gives "/a.b/book.SYN" and "/a/.book" gives
    // "/a/.book.SYN".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? phonebookPath.substr(0, dot) : phonebookPath) + ".SYN";
}

void WriteSideFile(const std::string& phonebookPath, const ContactList& list,
                   const SyncState& state, const FileFingerprint& savedPhonebook)
{
    // Nothing is written for an empty state, and a side file already there is left as it is.
    if (state.Empty())
        return;
    // The fingerprint must describe the phone book as just saved, so the phone book is saved
    // first. Without one from the caller, it is taken from the file on disk.
    const FileFingerprint phonebook =
        savedPhonebook.Taken ? savedPhonebook : StatFingerprint(phonebookPath);
    const std::string path = SideFilePath(phonebookPath);
    AtomicFileWriter file(path, FileAccess::OwnerOnly);
    Encoder out([&](const std::string& piece) { file.Write(piece); });
    EncodeHeader(out, phonebook, state.addressBookUrl, state.syncToken);

    // The records of the contacts in list order, then those of contacts
    // deleted here since the last synchronisation.
    const int n = list.Count();
    std::vector<int> positionOfRecord; // by record, in `order`
    std::unordered_set<std::uint32_t> placed;
    placed.reserve(state.records.size());
    std::vector<std::pair<int, const SyncRecord*>> order;
    order.reserve(state.records.size());
    // Stops as soon as every record has its contact, so the rest of a long list is not searched.
    for (int i = 0; i < n && placed.size() < state.records.size(); ++i) {
        const std::uint32_t key = list.SyncKey(i);
        if (key == 0)
            continue;
        const auto found = state.records.find(key);
        // A key without a record is passed over. If two contacts bear the same key, the first in
        // list order keeps the record, so no position or record is written twice.
        if (found == state.records.end() || !placed.insert(key).second)
            continue;
        order.emplace_back(i, &found->second);
    }
    for (const auto& [key, record] : state.records)
        if (!placed.count(key))
            order.emplace_back(-1, &record);
    out.U32(static_cast<std::uint32_t>(order.size()));
    // DigestOf is taken from the list as it is now, so the list must still equal the phone book
    // that was saved; otherwise the positions would not hold on loading. A deleted contact has no
    // entry to digest.
    for (const auto& [position, record] : order)
        EncodeRecord(out, position < 0 ? NoPosition : static_cast<std::uint32_t>(position),
                     position < 0 ? ContentDigest{} : DigestOf(list.At(position)), *record);
    // Finish hands on the last piece and the hash, so it has to come before Commit. An exception
    // thrown earlier, for instance by a text that is too long, leaves before Commit is reached.
    out.Finish();
    file.Commit();
    // An existing file keeps its mode in an atomic save; this one holds
    // nothing for others' eyes.
    ::chmod(file.Target().c_str(), 0600);
}

// Each record ends in one of three ways: tied to a contact by a new key, kept without a contact as
// a deletion still to be passed on, or dropped and counted in unmatched. Keys are given out anew
// on each load, since the file stores positions instead. The records are moved out of content,
// which is why it is taken by value.
SyncState AttachSideFile(ContactList& list, SideFileContent content,
                         const FileFingerprint& loadedPhonebook, bool& matchedByContent,
                         int& unmatched)
{
    SyncState state;
    state.addressBookUrl = std::move(content.addressBookUrl);
    state.syncToken = std::move(content.syncToken);
    matchedByContent = false;
    unmatched = 0;
    const int n = list.Count();
    // Old keys must go first: the search by content below treats a contact with key 0 as free.
    for (int i = 0; i < n; ++i)
        list.SetSyncKey(i, 0);

    // Records still to place, and the digests of the contacts without one.
    std::vector<SideFileRecord*> waiting;
    const bool samePhonebook = SamePhonebook(content.phonebook, loadedPhonebook);
    for (SideFileRecord& r : content.records) {
        // The file allows positions up to the largest int, so one may lie beyond the end of this
        // list; the test keeps list.At within its range.
        const bool fits = r.position != NoPosition && r.position < static_cast<std::uint32_t>(n);
        // Even in the very same file, a contact only keeps a record by its
        // position when it is still the contact saved there.
        if (samePhonebook && fits &&
            DigestOf(list.At(static_cast<int>(r.position))) == r.savedDigest) {
            const std::uint32_t key = state.NewKey();
            list.SetSyncKey(static_cast<int>(r.position), key);
            state.records.emplace(key, std::move(r.record));
        } else if (r.position != NoPosition || !samePhonebook) {
            // In another file even a contact deleted here may be back (an
            // older copy put back): then it is that contact again.
            waiting.push_back(&r);
        } else {
            state.records.emplace(state.NewKey(), std::move(r.record)); // deleted here
        }
    }
    if (!waiting.empty()) {
        // Set as soon as a search by content is needed, even if it then finds no contact at all.
        matchedByContent = true;
        // The contacts not placed, sorted by digest and then position, so
        // that of several equal contacts the records take them in order;
        // `taken` counts, at the start of each run of one digest, how many
        // of the run are taken.
        std::vector<std::pair<ContentDigest, int>> free;
        for (int i = 0; i < n; ++i)
            if (list.SyncKey(i) == 0)
                free.emplace_back(DigestOf(list.At(i)), i);
        std::sort(free.begin(), free.end());
        std::vector<int> taken(free.size(), 0);
        // Equal contacts are handed out in list order, so asking in the order of the saved
        // positions pairs them as they stood. Records without a position compare equal and keep
        // their order in the file.
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const SideFileRecord* a, const SideFileRecord* b) {
                             return a->position < b->position;
                         });
        // Returns the next free contact with this digest, or -1. With free holding (A,2), (A,5),
        // (B,1), the first call for A gives 2 and the second 5. The third looks at the entry of B,
        // sees another digest and returns -1.
        const auto take = [&](const ContentDigest& digest) -> int {
            const auto run = std::lower_bound(free.begin(), free.end(), digest,
                                              [](const std::pair<ContentDigest, int>& e,
                                                 const ContentDigest& d) { return e.first < d; });
            if (run == free.end() || run->first != digest)
                return -1;
            const std::size_t start = static_cast<std::size_t>(run - free.begin());
            const std::size_t k = start + static_cast<std::size_t>(taken[start]);
            if (k >= free.size() || free[k].first != digest)
                return -1;
            ++taken[start];
            return free[k].second;
        };
        for (SideFileRecord* r : waiting) {
            // The contact as last saved is the closest match, so it is tried first. The digest in
            // the sync record is the second chance, for a contact whose content equals that one
            // instead.
            int i = take(r->savedDigest);
            if (i < 0)
                i = take(r->record.contentDigest);
            if (i < 0 && r->position == NoPosition) {
                state.records.emplace(state.NewKey(), std::move(r->record)); // deleted here
                continue;
            }
            if (i < 0) {
                // Not a deletion the user made here (those have no
                // position): an older copy put back, an edit by another
                // program, a crash before this file was written. The record
                // goes, so that its card is met afresh, paired with an equal
                // contact or taken back, and never deleted on the server.
                ++unmatched;
                continue;
            }
            const std::uint32_t key = state.NewKey();
            list.SetSyncKey(i, key);
            state.records.emplace(key, std::move(r->record));
        }
        // A listing of the changes since the token would not name those
        // cards again.
        if (unmatched > 0)
            state.syncToken.clear();
    }
    return state;
}

SideFileLoad ReadSideFile(const std::string& phonebookPath, ContactList& list,
                          const FileFingerprint& loadedPhonebook)
{
    SideFileLoad load;
    const std::string path = SideFilePath(phonebookPath);
    bool missing = false;
    // Stands outside the try block, so a file that cannot be read reaches the caller as a
    // FileError and is not set aside as damaged.
    const std::string bytes = ReadWholeFile(path, missing);
    if (missing)
        return load;
    try {
        load.state = AttachSideFile(list, DecodeSideFile(bytes), loadedPhonebook,
                                    load.matchedByContent, load.unmatched);
    } catch (const SideFileError& e) {
        // Decoding fails before AttachSideFile has touched the list, so earlier keys may still be
        // there. They are cleared so that no contact points to a record the empty state lacks.
        for (int i = 0; i < list.Count(); ++i)
            list.SetSyncKey(i, 0);
        load.state = SyncState();
        load.problem = e.what();
        // FileBehindLinks supplies the file to rename; if it throws, the path itself is used, so a
        // failure here does not hide the original problem.
        std::string target = path;
        try {
            target = FileBehindLinks(path);
        } catch (const std::exception&) {
        }
        load.setAsidePath = target + DamagedSuffix;
        // Moving the file away keeps the next save from replacing it, though an earlier file of
        // the same damaged name is overwritten. If the rename fails, the path is cleared, so a
        // path is given only for a file that was really moved.
        load.setAside = std::rename(target.c_str(), load.setAsidePath.c_str()) == 0;
        if (!load.setAside)
            load.setAsidePath.clear();
    }
    return load;
}

} // namespace karvel
