#include "store/PhonebookFile.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"
#include "store/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace karvel {
namespace {

// The text fields of a record, in file order, with their capacities.
struct FieldSlot
{
    std::string Contact::*field;
    int capacity;
};
constexpr FieldSlot FileFields[] = {
    {&Contact::Name, NameCapacity},       {&Contact::Company, CompanyCapacity},
    {&Contact::Address, AddressCapacity}, {&Contact::Phone, PhoneCapacity},
    {&Contact::Fax, FaxCapacity},         {&Contact::EMail, EMailCapacity},
    {&Contact::Notes, NotesCapacity},
};
constexpr int FileFieldCount = 7;
constexpr int Version1FieldCount = 6; // no Notes

// A pre-reservation is only a hint; a sparse file that claims terabytes must
// not make the loader ask for all of it at once.
constexpr long long MaxReservedRecords = 1 << 22;

// Saves of this many contacts and more encode them on several threads,
// each a slice of this many records at a time.
constexpr int SaveParallelThreshold = 16384;
constexpr int SaveSliceRecords = 2048;
// Files of this many records and more have their layout checked on several
// threads.
constexpr long long ScanParallelThreshold = 16384;

// About a mebibyte of whole records per read.
constexpr std::size_t BlockBytes = 1 << 20;

// Fills an empty contact from one record.
void DecodeInto(const unsigned char* record, int recordSize, Contact& c)
{
    if (recordSize != RecordSize && recordSize != Version1RecordSize)
        throw std::invalid_argument("DecodeRecord: unknown record size");
    const bool version1 = recordSize == Version1RecordSize;
    // Version 1 numbered its categories from 0; they are now 8 onwards.
    c.Category = record[0] + (version1 ? 8 : 0);
    const unsigned char* p = record + 1;
    const int fields = version1 ? Version1FieldCount : FileFieldCount;
    for (int f = 0; f < fields; ++f) {
        const FieldSlot& slot = FileFields[f];
        // A length byte above the capacity reads as the capacity.
        std::size_t used = std::min<std::size_t>(p[0], static_cast<std::size_t>(slot.capacity));
        // Constructed, not assigned: a new string gets exactly the room it
        // needs, where assign would round a short one up to twice the
        // built-in buffer. A million contacts feel the difference.
        c.*slot.field = std::string(reinterpret_cast<const char*>(p + 1), used);
        p += 1 + slot.capacity;
    }
}

// The records of one batch of the parallel read: read with a few preads of
// their own into a buffer on the stack, decoded straight into the list's
// fresh contacts. A read error keeps the records before it and is handed
// over in `error`.
int ReadBatch(const FileReader& file, long long firstRecord, int count, int recordSize,
              Contact* out, std::exception_ptr& error)
{
    constexpr int chunkRecords = 128;
    unsigned char buffer[chunkRecords * RecordSize];
    // A page the system faults in for a read waits for every change of the
    // memory map that other threads make meanwhile (their stacks and heaps
    // are set up as they start); one that this thread touched first does not.
    for (std::size_t page = 0; page < sizeof buffer; page += 4096)
        buffer[page] = 0;
    const std::size_t record = static_cast<std::size_t>(recordSize);
    int made = 0;
    while (made < count) {
        const int chunk = std::min(chunkRecords, count - made);
        std::size_t got = 0;
        try {
            got = file.ReadAt(buffer, record * static_cast<std::size_t>(chunk),
                              (firstRecord + made) * recordSize);
        } catch (const FileError&) {
            error = std::current_exception();
            return made;
        }
        const int whole = static_cast<int>(got / record);
        for (int k = 0; k < whole; ++k)
            DecodeInto(buffer + record * static_cast<std::size_t>(k), recordSize, out[made + k]);
        made += whole;
        if (whole < chunk)
            break; // the file ended early: it shrank while being read
    }
    return made;
}

void ReadRecords(ContactList& list, const std::string& path, StatusLine& status, const char* title,
                 int recordSize, const ContactsDecoded& decoded)
{
    OperationText operation(status, title);
    FileReader file(path);
    ContactListUpdate bulk(list);
    ObjectCounter counter;
    const std::size_t record = static_cast<std::size_t>(recordSize);

    // The whole records the file holds are read in batches on several
    // threads at once; each batch shows its running counts as it joins.
    const int before = list.Count();
    long long done = 0; // records read
    const long long room =
        std::max(0LL, static_cast<long long>(std::numeric_limits<int>::max()) - list.Count());
    const long long expected = std::min({file.Size() / recordSize, MaxReservedRecords, room});
    if (expected > 0) {
        constexpr int batchRecords = 1024;
        std::vector<int> sizes(
            static_cast<std::size_t>((expected + batchRecords - 1) / batchRecords), batchRecords);
        sizes.back() =
            static_cast<int>(expected - (static_cast<long long>(sizes.size()) - 1) * batchRecords);
        std::vector<std::exception_ptr> errors(sizes.size());
        try {
            done = list.AppendBatches(
                sizes,
                [&](std::size_t b, Contact* out) {
                    const int made = ReadBatch(file, static_cast<long long>(b) * batchRecords,
                                               sizes[b], recordSize, out, errors[b]);
                    if (decoded && made > 0)
                        decoded(before + static_cast<int>(b) * batchRecords, out, made);
                    return made;
                },
                [&](int) { status.UpdateStatusLine(0, counter.Next()); });
        } catch (const std::bad_alloc&) {
            // No room for them all at once: the rest is read one by one
            // below, as far as memory goes.
            done = list.Count() - before;
        }
        // The first batch that came short tells why.
        if (done < expected) {
            const std::size_t b = static_cast<std::size_t>(done / batchRecords);
            if (b < errors.size() && errors[b])
                std::rethrow_exception(errors[b]);
        }
    }

    // What is left - nothing, unless the file changed while it was read,
    // holds a partial record at its end, or is larger than the batches -
    // is read in order from there.
    file.Seek(done * recordSize);
    const std::size_t capacity = (BlockBytes / record) * record;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
    std::size_t have = 0;
    for (;;) {
        std::size_t got = file.Read(buffer.get() + have, capacity - have);
        have += got;
        std::size_t whole = have / record;
        const unsigned char* p = buffer.get();
        for (std::size_t k = 0; k < whole; ++k, p += record) {
            const int index = list.AddWith([&](Contact& c) { DecodeInto(p, recordSize, c); });
            if (decoded)
                decoded(index, &list.At(index), 1);
            status.UpdateStatusLine(0, counter.Next());
        }
        std::size_t rest = have - whole * record;
        if (got == 0) {
            if (rest != 0)
                throw ReadBeyondEndOfFile();
            break;
        }
        if (rest != 0)
            std::memmove(buffer.get(), buffer.get() + whole * record, rest);
        have = rest;
    }
    file.Close();
    operation.End();
}

} // namespace

void EncodeRecord(const Contact& c, unsigned char (&record)[RecordSize])
{
    // The bytes after the used characters of a field are written as zeros,
    // so the same contacts always give the same file.
    std::memset(record, 0, RecordSize);
    record[0] = static_cast<unsigned char>(c.Category & 0xFF);
    unsigned char* p = record + 1;
    for (const FieldSlot& slot : FileFields) {
        const std::string& text = c.*slot.field;
        std::size_t used = std::min(text.size(), static_cast<std::size_t>(slot.capacity));
        p[0] = static_cast<unsigned char>(used);
        std::memcpy(p + 1, text.data(), used);
        p += 1 + slot.capacity;
    }
}

Contact DecodeRecord(const unsigned char* record, int recordSize)
{
    Contact c;
    DecodeInto(record, recordSize, c);
    return c;
}

void LoadPhonebook(ContactList& list, const std::string& path, StatusLine& status)
{
    ReadRecords(list, path, status, "Loading phonebook", RecordSize, nullptr);
}

void LoadPhonebook(ContactList& list, const std::string& path, StatusLine& status,
                   const ContactsDecoded& decoded)
{
    ReadRecords(list, path, status, "Loading phonebook", RecordSize, decoded);
}

void ConvertPhonebook(ContactList& list, const std::string& path, StatusLine& status)
{
    ReadRecords(list, path, status, "Converting phonebook", Version1RecordSize, nullptr);
}

void SavePhonebook(const ContactList& list, const std::string& path, StatusLine& status)
{
    OperationText operation(status, "Saving phonebook");
    AtomicFileWriter file(path, FileAccess::OwnerOnly); // the user's own data
    ObjectCounter counter;
    // Records are encoded side by side into large blocks, a slice per thread
    // when there are many, and each block goes to the file in a single
    // write - while the pool's threads encode the next block into the other
    // one. The running counts of a block's records are shown once no thread
    // reads the list any more, since showing them lets the window handle
    // its events.
    const int n = list.Count();
    const int workers = WorkerCount(n, SaveParallelThreshold);
    const int blockRecords = std::min(SaveSliceRecords * workers, std::max(n, 1));
    using Block = std::unique_ptr<unsigned char[][RecordSize]>;
    Block blocks[2] = {
        Block(new unsigned char[static_cast<std::size_t>(blockRecords)][RecordSize]),
        Block(n > blockRecords
                  ? new unsigned char[static_cast<std::size_t>(blockRecords)][RecordSize]
                  : nullptr)};
    // A block of `count` records from `first` on, in `slices` slices.
    struct Part
    {
        int first = 0, count = 0, slices = 1;
    };
    const auto part = [&](int first) {
        const int count = std::min(blockRecords, n - first);
        return Part{first, count, count > SaveSliceRecords ? workers : 1};
    };
    const auto encodeSlice = [&](const Part& p, unsigned char(*into)[RecordSize], int w) {
        const int from = SliceStart(p.count, w, p.slices),
                  to = SliceStart(p.count, w + 1, p.slices);
        for (int k = from; k < to; ++k)
            EncodeRecord(list.At(p.first + k), into[k]);
    };

    Part now = part(0);
    RunAll(list.Workers(), now.slices, [&](int w) { encodeSlice(now, blocks[0].get(), w); });
    for (int b = 0; now.count > 0; b ^= 1) {
        const auto write = [&] {
            file.Write(blocks[b].get(), sizeof(blocks[b][0]) * static_cast<std::size_t>(now.count));
        };
        const Part next = part(now.first + now.count);
        if (next.count > 0)
            list.Workers().Run(
                next.slices, [&](int w) { encodeSlice(next, blocks[b ^ 1].get(), w); }, write);
        else
            write();
        for (int k = 0; k < now.count; ++k)
            status.UpdateStatusLine(0, counter.Next());
        now = next;
    }
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

namespace {

// True when the length bytes of a record's first `fields` text fields are
// all within their fields.
bool RecordReadsCleanly(const unsigned char* record, int fields)
{
    const unsigned char* p = record + 1;
    for (int f = 0; f < fields; ++f) {
        if (p[0] > FileFields[f].capacity)
            return false;
        p += 1 + FileFields[f].capacity;
    }
    return true;
}

// True when every whole record of the file has each length byte within its
// field in the layout of `recordSize`. A trailing partial record is not
// looked at. Large files are scanned in slices on the workers, which all stop
// at the first record that does not read cleanly.
bool WholeRecordsReadCleanly(const FileReader& file, int recordSize, WorkerPool* workers)
{
    const int fields = recordSize == Version1RecordSize ? Version1FieldCount : FileFieldCount;
    const long long records = file.Size() / recordSize;
    const int slices =
        workers ? static_cast<int>(std::min<long long>(WorkerCount(records, ScanParallelThreshold),
                                                       std::max(1LL, records)))
                : 1;
    std::atomic<bool> clean{true};
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(slices));
    auto scan = [&](int w) {
        const long long from = records * w / slices, to = records * (w + 1) / slices;
        constexpr long long chunkRecords = 2048;
        std::vector<unsigned char> buffer(static_cast<std::size_t>(chunkRecords * RecordSize));
        try {
            for (long long first = from; first < to && clean.load(std::memory_order_relaxed);
                 first += chunkRecords) {
                const long long count = std::min(chunkRecords, to - first);
                const std::size_t want = static_cast<std::size_t>(count * recordSize);
                if (file.ReadAt(buffer.data(), want, first * recordSize) < want)
                    throw ReadBeyondEndOfFile(); // the file shrank meanwhile
                for (long long k = 0; k < count; ++k)
                    if (!RecordReadsCleanly(buffer.data() + k * recordSize, fields)) {
                        clean = false;
                        return;
                    }
            }
        } catch (const FileError&) {
            errors[static_cast<std::size_t>(w)] = std::current_exception();
        }
    };
    if (workers)
        RunAll(*workers, slices, scan);
    else
        scan(0);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    return clean;
}

} // namespace

LayoutChoice RecognisePhonebookLayout(const std::string& path, bool needRefresh,
                                      WorkerPool* workers)
{
    FileReader file(path);
    const long long length = file.Size();
    const bool lengthFitsCurrent = length % RecordSize == 0;
    const bool lengthFitsVersion1 = length % Version1RecordSize == 0;
    // A length that only the current layout explains settles it without a
    // look at the records: the common case costs nothing.
    if (lengthFitsCurrent && !lengthFitsVersion1)
        return {PhonebookLayout::Current, true};

    const bool currentClean = WholeRecordsReadCleanly(file, RecordSize, workers);
    if (lengthFitsCurrent && currentClean)
        return {PhonebookLayout::Current, true};
    const bool version1Clean = WholeRecordsReadCleanly(file, Version1RecordSize, workers);
    file.Close();
    if (lengthFitsVersion1 && version1Clean)
        return {PhonebookLayout::Version1, true};

    // Damaged either way: stray bytes at the end, or length bytes beyond
    // their fields. Clean records still point the way; a tie goes to the
    // current layout, which a mistaken load does not rewrite.
    if (currentClean)
        return {PhonebookLayout::Current, false};
    if (version1Clean)
        return {PhonebookLayout::Version1, false};
    if (lengthFitsVersion1 && !lengthFitsCurrent)
        return {PhonebookLayout::Version1, false};
    return {needRefresh ? PhonebookLayout::Version1 : PhonebookLayout::Current, false};
}

} // namespace karvel
