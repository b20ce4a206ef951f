// How fast the store reads and writes a million contacts, next to plain
// read() and write() of the same bytes in the same run, and how much memory a
// loaded million takes next to the size of its file.
//
//   karvel_bench_store [folder] [count]
//
// The folder defaults to a new one under $TMPDIR (else /tmp) and is removed
// at the end.
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "store/ContactList.h"
#include "store/Delimited.h"
#include "store/PhonebookFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 5;
constexpr std::size_t Block = 1 << 20;

// What a status line costs at the least: one call per record, the text looked at.
struct CountingStatusLine final : StatusLine
{
    std::size_t calls = 0, chars = 0;
    void UpdateStatusLine(int, const std::string& text) override
    {
        ++calls;
        chars += text.size();
    }
};

void Die(const char* what)
{
    std::perror(what);
    std::exit(1);
}

// Plain read() of a whole file in blocks of a mebibyte into one buffer.
std::size_t RawRead(const std::string& path, std::vector<char>& buffer)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Die("open");
    std::size_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0)
            Die("read");
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// Plain read() of a whole file into memory of its own size, as a reader that
// keeps the bytes needs it.
std::size_t RawReadWhole(const std::string& path, std::size_t size)
{
    std::unique_ptr<char[]> data(new char[size]);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Die("open");
    std::size_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, data.get() + total, std::min(Block, size - total));
        if (n < 0)
            Die("read");
        if (n == 0 || total + static_cast<std::size_t>(n) == size) {
            total += static_cast<std::size_t>(n);
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// Plain write() of the bytes in blocks of a mebibyte over the old content of
// the file; with sync, flushed to the disk as the store's writers do before
// they rename.
void RawWrite(const std::string& path, const std::string& bytes, bool sync)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Die("open");
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(Block, bytes.size() - done));
        if (n <= 0)
            Die("write");
        done += static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd) != 0)
        Die("fsync");
    ::close(fd);
}

long long MallocBytes()
{
    struct mallinfo2 m = ::mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

struct Row
{
    const char* what;
    double op;
    double raw;
    const char* rawWhat;
    double target;
};

void PrintRow(const Row& r)
{
    double ratio = r.op / r.raw;
    std::printf("%-8s %9.1f ms  %-26s %9.1f ms  %5.2fx  (target %.0fx) %s\n", r.what, r.op * 1e3,
                r.rawWhat, r.raw * 1e3, ratio, r.target, ratio <= r.target ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    bool ownFolder = argc < 2;
    if (ownFolder) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/karvel-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            Die("mkdtemp");
        folder = pattern;
    } else {
        folder = argv[1];
    }
    const int count = argc >= 3 ? std::atoi(argv[2]) : 1000000;
    const std::string book = folder + "/KRV36.KRV";
    const std::string csv = folder + "/export.csv";
    const std::string raw = folder + "/raw.bin";
    CountingStatusLine status;

    std::printf("store benchmark: %d contacts, median of %d runs, files in %s\n", count, Runs,
                folder.c_str());

    std::size_t bookSize = 0, csvSize = 0;
    {
        ContactList list;
        bench::FillContactList(list, count, 20240601u);
        SavePhonebook(list, book, status);
        ExportDelimitedFile(list, csv, ',', status);
        bookSize = std::filesystem::file_size(book);
        csvSize = std::filesystem::file_size(csv);
    }
    std::printf("phone book %zu bytes, comma file %zu bytes\n\n", bookSize, csvSize);

    std::vector<char> buffer(Block);
    std::vector<double> load, rawRead, rawReadWhole, save, rawWrite, rawWriteSync;
    std::vector<double> importTimes, rawReadCsv, rawReadCsvWhole, exportTimes, rawWriteCsv,
        rawWriteCsvSync;

    for (int run = 0; run < Runs; ++run) {
        // Freed contacts go back to the system, as in a fresh start.
        ::malloc_trim(0);
        rawRead.push_back(Seconds([&] { RawRead(book, buffer); }));
        rawReadWhole.push_back(Seconds([&] { RawReadWhole(book, bookSize); }));
        auto list = std::make_unique<ContactList>();
        load.push_back(Seconds([&] { LoadPhonebook(*list, book, status); }));
        if (list->Count() != count)
            Die("load count");

        rawReadCsv.push_back(Seconds([&] { RawRead(csv, buffer); }));
        rawReadCsvWhole.push_back(Seconds([&] { RawReadWhole(csv, csvSize); }));
        auto imported = std::make_unique<ContactList>();
        imported->SetAllocBy(1024);
        importTimes.push_back(Seconds([&] { ImportDelimitedFile(*imported, csv, ',', status); }));
        if (imported->Count() != count) // the header line is no contact
            Die("import count");
        imported.reset();
        ::malloc_trim(0);

        // Every write starts with nothing dirty in the page cache, and each
        // replaces a file of the same size as the save and the export do:
        // the plain writes truncate theirs, the store renames over its own.
        {
            std::string bytes = Slurp(book);
            RawWrite(raw, bytes, false); // the file to replace
            ::sync();
            rawWrite.push_back(Seconds([&] { RawWrite(raw, bytes, false); }));
            ::sync();
            rawWriteSync.push_back(Seconds([&] { RawWrite(raw, bytes, true); }));
            ::unlink(raw.c_str());
        }
        ::sync();
        save.push_back(Seconds([&] { SavePhonebook(*list, book, status); }));
        {
            std::string bytes = Slurp(csv);
            RawWrite(raw, bytes, false);
            ::sync();
            rawWriteCsv.push_back(Seconds([&] { RawWrite(raw, bytes, false); }));
            ::sync();
            rawWriteCsvSync.push_back(Seconds([&] { RawWrite(raw, bytes, true); }));
            ::unlink(raw.c_str());
        }
        ::sync();
        exportTimes.push_back(Seconds([&] { ExportDelimitedFile(*list, csv, ',', status); }));
    }

    std::printf("%-8s %12s  %-26s %12s  %s\n", "", "store", "plain system calls", "", "ratio");
    PrintRow({"load", Median(load), Median(rawRead), "read() 1 MiB blocks", 3});
    PrintRow({"", Median(load), Median(rawReadWhole), "read() into whole buffer", 3});
    PrintRow({"save", Median(save), Median(rawWrite), "write() over the old file", 3});
    PrintRow({"", Median(save), Median(rawWriteSync), "  the same + fsync()", 3});
    PrintRow({"import", Median(importTimes), Median(rawReadCsv), "read() 1 MiB blocks", 4});
    PrintRow({"", Median(importTimes), Median(rawReadCsvWhole), "read() into whole buffer", 4});
    PrintRow({"export", Median(exportTimes), Median(rawWriteCsv), "write() over the old file", 4});
    PrintRow({"", Median(exportTimes), Median(rawWriteCsvSync), "  the same + fsync()", 4});

    // Memory of a loaded million, measured on its own after the timings.
    ::malloc_trim(0);
    long long mallocBefore = MallocBytes();
    long long rssBefore = ResidentBytes();
    auto list = std::make_unique<ContactList>();
    LoadPhonebook(*list, book, status);
    long long mallocDelta = MallocBytes() - mallocBefore;
    long long rssDelta = ResidentBytes() - rssBefore;
    // A large contact array is mapped on its own, outside malloc's count.
    const long long array = static_cast<long long>(list->Count()) * sizeof(Contact);
    const long long total = mallocDelta + array;
    std::printf("\nmemory of %d loaded contacts: %.1f MB (the contact array %.1f MB and %.1f MB "
                "of texts from malloc; RSS grew by %.1f MB); file %.1f MB: %.2fx the file "
                "(target 2x) -> %s\n",
                list->Count(), total / 1e6, array / 1e6, mallocDelta / 1e6, rssDelta / 1e6,
                bookSize / 1e6, static_cast<double>(total) / static_cast<double>(bookSize),
                total <= 2 * static_cast<long long>(bookSize) ? "ok" : "MISSED");
    list.reset();

    if (ownFolder)
        std::filesystem::remove_all(folder);
    return 0;
}
