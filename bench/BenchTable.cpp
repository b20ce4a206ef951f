// The one table of `make bench`: each operation of the program next to its
// reference, both run on the same generated data in the same run, several
// times, with both medians and their ratio.
//
//   karvel_bench [--counts 100000,1000000] [--runs N] [--no-window] [--big N]
//                [--before KARVEL]   (the screen rows also for that executable)
//                [--no-sync]         (without the synchronisation rows)
//
// References are either the limit (plain system calls doing the least the
// operation must do) or a peer (a trusted tool doing the same job): sort(1)
// under en_US.UTF-8, sqlite3, grep(1), abook(1). The window rows come from
// karvel_bench_window run on a virtual X display, and the peak memory from
// the real program loading the phone book on that display.
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "mainwindow/Collation.h"
#include "mainwindow/Finding.h"
#include "mainwindow/Sorting.h"
#include "store/AnsiText.h"
#include "store/ContactList.h"
#include "store/Delimited.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"
#include "store/VCard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace karvel;
using namespace karvel::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t Seed = 20240601u;
constexpr const char* PeerLocale = "en_US.UTF-8";

enum class Unit { Milliseconds, Megabytes };

struct Row
{
    std::string what;
    int count;
    double ours;
    std::string reference;
    double ref;
    double target; // the ratio ours/ref must stay below this; 0: shown without a target
    Unit unit = Unit::Milliseconds;
    bool measured = true;
    std::string note;
};

std::vector<Row> rows;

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

void Detail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Detail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

double Ms(const std::vector<double>& seconds)
{
    return Median(seconds) * 1e3;
}

void AddRow(Row row)
{
    Detail("  %-64s %9.1f   %-40s %9.1f   %5.2f\n", row.what.c_str(), row.ours,
           row.reference.c_str(), row.ref, row.ref > 0 ? row.ours / row.ref : 0.0);
    rows.push_back(std::move(row));
}

bool LocaleInstalled(const char* name)
{
    locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
    if (!l)
        return false;
    freelocale(l);
    return true;
}

// Frees the memory of destroyed contacts, as in a fresh start.
void Trim()
{
    ::malloc_trim(0);
}

// ---- the store: load, save, import, export --------------------------------

std::string Executable(const std::string& self, const std::string& relative);
std::string Self()
{
    return fs::canonical("/proc/self/exe").string();
}

// The first load in a process of its own, where no earlier run has warmed up
// the allocator: karvel_bench_screen --load prints its time.
void FreshLoadRow(const std::string& book, int count, int runs, double limit)
{
    const std::string tool = Executable(Self(), "karvel_bench_screen");
    if (::access(tool.c_str(), X_OK) != 0)
        return;
    const std::string out = book + ".load";
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        if (!Run({{tool, "--load", book}, {}, "", out, ""}))
            Die("fresh load");
        double ms = -1;
        std::ifstream in(out);
        std::string word;
        in >> word >> ms;
        times.push_back(ms / 1e3);
    }
    fs::remove(out);
    AddRow({"load KRV36.KRV, first in a fresh process", count, Ms(times),
            "read() into fresh memory, all cores (limit)", limit, 3});
}

// abook converting the same comma file into its own address book: a tool of
// the same kind doing the same job from the command line.
void AbookRow(const std::string& csv, const std::string& folder, int count, int runs, double ours)
{
    if (!OnPath("abook")) {
        Detail("  abook not found: run scripts/bootstrap for its import peer\n");
        return;
    }
    const std::string out = folder + "/abook.out";
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        fs::remove(out); // abook will not write over a file
        double t = 0;
        if (!Run({{"abook", "--convert", "--informat", "csv", "--infile", csv, "--outformat",
                   "abook", "--outfile", out},
                  {"HOME=" + folder},
                  "",
                  "",
                  ""},
                 &t))
            Die("abook --convert");
        times.push_back(t);
    }
    fs::remove(out);
    AddRow({"import the comma file", count, ours, "abook --convert csv to abook (peer)", Ms(times),
            1});
}

void StoreRows(const std::string& folder, int count, int runs)
{
    const std::string book = folder + "/KRV36.KRV";
    const std::string csv = folder + "/export.csv";
    const std::string ourExport = folder + "/ours.csv";
    const std::string raw = folder + "/raw.bin";
    CountingStatusLine status;

    std::vector<double> load, readBlocks, readWhole, readFresh;
    for (int r = 0; r < runs; ++r) {
        Trim();
        readBlocks.push_back(Seconds([&] { ReadInBlocks(book); }));
        readWhole.push_back(Seconds([&] { ReadWhole(book); }));
        readFresh.push_back(Seconds([&] { ReadFreshOnAllCores(book); }));
        auto list = std::make_unique<ContactList>();
        load.push_back(Seconds([&] { LoadPhonebook(*list, book, status); }));
        if (list->Count() != count)
            Die("load count");
    }
    AddRow({"load KRV36.KRV", count, Ms(load), "read() into fresh memory, all cores (limit)",
            Ms(readFresh), 3});
    Detail("  %-64s %9s   %-40s %9.1f\n", "", "", "(read() in 1 MiB blocks, one thread)",
           Ms(readBlocks));
    Detail("  %-64s %9s   %-40s %9.1f\n", "", "", "(read() into one buffer of its size)",
           Ms(readWhole));
    FreshLoadRow(book, count, runs, Ms(readFresh));

    ContactList list;
    LoadPhonebook(list, book, status);
    {
        // Each write starts with nothing dirty in the page cache and replaces
        // a file of the same size: the plain write truncates its own, the
        // save renames over the old phone book.
        const std::string bytes = Slurp(book);
        std::vector<double> save, write;
        for (int r = 0; r < runs; ++r) {
            WriteAndSync(raw, bytes);
            ::sync();
            write.push_back(Seconds([&] { WriteAndSync(raw, bytes); }));
            ::sync();
            save.push_back(Seconds([&] { SavePhonebook(list, book, status); }));
        }
        fs::remove(raw);
        AddRow({"save KRV36.KRV", count, Ms(save), "write() + fsync(), one thread (limit)",
                Ms(write), 3});
    }

    if (!OnPath("sqlite3")) {
        Detail("  sqlite3 not found: run scripts/bootstrap for the import and export peers\n");
        return;
    }
    // sqlite3 reads its commands from a file: the comma file into a table of
    // an in-memory database, and for the export the same rows written out
    // as CSV, timed by sqlite3 itself.
    const std::string importScript = folder + "/import.sql";
    const std::string exportScript = folder + "/export.sql";
    const std::string sqliteOut = folder + "/sqlite.out";
    const std::string sqliteCsv = folder + "/sqlite.csv";
    {
        std::ofstream(importScript) << ".mode csv\n.import '" << csv << "' t\n";
        std::ofstream(exportScript) << ".mode csv\n.import '" << csv << "' t\n.timer on\n.once '"
                                    << sqliteCsv << "'\nSELECT * FROM t;\n.timer off\n";
    }
    std::vector<double> importTimes, peerImport;
    for (int r = 0; r < runs; ++r) {
        double t = 0;
        if (!Run({{"sqlite3", ":memory:"}, {}, importScript, sqliteOut, ""}, &t))
            Die("sqlite3 import");
        peerImport.push_back(t);
        Trim();
        auto imported = std::make_unique<ContactList>();
        imported->SetAllocBy(1024); // as the Import command does
        importTimes.push_back(Seconds([&] { ImportDelimitedFile(*imported, csv, ',', status); }));
        if (imported->Count() != count) // the header line is no contact
            Die("import count");
    }
    AddRow({"import the comma file", count, Ms(importTimes),
            "sqlite3 .import, in-memory table (peer)", Ms(peerImport), 1});
    AbookRow(csv, folder, count, runs, Ms(importTimes));

    std::vector<double> exportTimes, peerExport;
    for (int r = 0; r < runs; ++r) {
        ::sync();
        exportTimes.push_back(Seconds([&] { ExportDelimitedFile(list, ourExport, ',', status); }));
        if (!Run({{"sqlite3", ":memory:"}, {}, exportScript, sqliteOut, ""}))
            Die("sqlite3 export");
        std::ifstream out(sqliteOut);
        std::string line;
        double real = -1;
        while (std::getline(out, line))
            if (std::sscanf(line.c_str(), "Run Time: real %lf", &real) == 1)
                break;
        if (real < 0)
            Die("sqlite3 gave no time");
        peerExport.push_back(real);
    }
    fs::remove(sqliteCsv);
    fs::remove(ourExport);
    AddRow({"export the comma file", count, Ms(exportTimes), "sqlite3 SELECT into CSV (peer)",
            Ms(peerExport), 1});
}

// ---- vCard files -------------------------------------------------------------

// The import and export of vCard files next to abook(1), which reads vCard
// into its own address book format and writes vCard from it. The cards are
// our export of the phone book; the categories have their default names.
void VCardRows(const std::string& folder, int count, int runs)
{
    if (!OnPath("abook")) {
        Detail("  abook not found: run scripts/bootstrap for the vCard peers\n");
        return;
    }
    const std::string cards = folder + "/book.vcf";
    const std::string abookFile = folder + "/book.abook";
    const std::string ourExport = folder + "/ours.vcf";
    const std::string abookExport = folder + "/abook.vcf";
    std::array<std::string, 15> categoryNames;
    for (int k = 8; k < 14; ++k)
        categoryNames[static_cast<std::size_t>(k)] = "Category " + std::to_string(k);
    CountingStatusLine status;
    ContactList list;
    LoadPhonebook(list, folder + "/KRV36.KRV", status);
    ExportVCardFile(list, cards, categoryNames, status);
    if (!Run({{"abook", "--convert", "--informat", "vcard", "--infile", cards, "--outformat",
               "abook", "--outfile", abookFile},
              {},
              "",
              "",
              ""}))
        Die("abook vcard to abook");
    Detail("  vCard file %.1f MB, abook file %.1f MB\n", fs::file_size(cards) / 1e6,
           fs::file_size(abookFile) / 1e6);

    std::vector<double> importTimes, peerImport;
    for (int r = 0; r < runs; ++r) {
        double t = 0;
        if (!Run({{"abook", "--convert", "--informat", "vcard", "--infile", cards, "--outformat",
                   "abook", "--outfile", "/dev/null"},
                  {},
                  "",
                  "",
                  ""},
                 &t))
            Die("abook import");
        peerImport.push_back(t);
        Trim();
        auto imported = std::make_unique<ContactList>();
        imported->SetAllocBy(1024); // as the Import command does
        VCardImport result;
        importTimes.push_back(
            Seconds([&] { result = ImportVCardFile(*imported, cards, categoryNames, status); }));
        if (imported->Count() != count || result.Added != count)
            Die("vCard import count");
    }
    AddRow({"import a vCard file", count, Ms(importTimes),
            "abook --convert --informat vcard (peer)", Ms(peerImport), 1});

    std::vector<double> exportTimes, peerExport;
    for (int r = 0; r < runs; ++r) {
        ::sync();
        exportTimes.push_back(
            Seconds([&] { ExportVCardFile(list, ourExport, categoryNames, status); }));
        fs::remove(abookExport); // abook refuses to replace a file
        ::sync();
        double t = 0;
        if (!Run({{"abook", "--convert", "--informat", "abook", "--infile", abookFile,
                   "--outformat", "vcard", "--outfile", abookExport},
                  {},
                  "",
                  "",
                  ""},
                 &t))
            Die("abook export");
        peerExport.push_back(t);
    }
    AddRow({"export a vCard file", count, Ms(exportTimes),
            "abook --convert --outformat vcard (peer)", Ms(peerExport), 1});
    for (const std::string& f : {cards, abookFile, ourExport, abookExport})
        fs::remove(f);
}

// ---- sorting ---------------------------------------------------------------

void SortRows(const std::string& folder, int count, int runs)
{
    if (!LocaleInstalled(PeerLocale) || !OnPath("sort")) {
        Detail("  no en_US.UTF-8 locale: run scripts/bootstrap for the sort peer\n");
        return;
    }
    const std::string book = folder + "/KRV36.KRV";
    const std::string keys = folder + "/keys.txt";
    const Collation collation("en_US");
    NoStatusLine quiet;
    const auto label = [](SortKind kind) {
        return kind == SortKind::Name      ? "sort by name"
               : kind == SortKind::Company ? "sort by company"
                                           : "sort by category";
    };
    for (SortKind kind : {SortKind::Name, SortKind::Company, SortKind::Category}) {
        {
            ContactList list;
            LoadPhonebook(list, book, quiet);
            std::string text;
            for (int i = 0; i < list.Count(); ++i) {
                text += AnsiToUtf8(SortKeyText(list.At(i), kind));
                text += '\n';
            }
            std::ofstream(keys, std::ios::binary) << text;
        }
        std::vector<double> ours, peer;
        for (int r = 0; r < runs; ++r) {
            double t = 0;
            if (!Run({{"sort", keys}, {std::string("LC_ALL=") + PeerLocale}, "", "", ""}, &t))
                Die("sort(1)");
            peer.push_back(t);
            Trim();
            ContactList list;
            LoadPhonebook(list, book, quiet);
            ours.push_back(Seconds([&] { SortContacts(list, kind, collation); }));
        }
        AddRow({label(kind), count, Ms(ours), "sort(1), LC_ALL=en_US.UTF-8 (peer)", Ms(peer), 1});
    }
    fs::remove(keys);
}

// ---- finding ---------------------------------------------------------------

// The plain loop the quick find cannot beat: the first name that begins with
// the text, a to z folded.
int PrefixScan(const ContactList& list, const std::string& text)
{
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        const std::string& name = list.At(i).Name;
        if (name.size() < text.size())
            continue;
        std::size_t k = 0;
        while (k < text.size() && FoldAsciiUpper(static_cast<unsigned char>(name[k])) ==
                                      FoldAsciiUpper(static_cast<unsigned char>(text[k])))
            ++k;
        if (k == text.size())
            return i;
    }
    return -1;
}

void FindRows(const std::string& folder, int count, int runs)
{
    const std::string csv = folder + "/export.csv";
    const std::string out = folder + "/grep.out";
    ContactList list;
    NoStatusLine quiet;
    LoadPhonebook(list, folder + "/KRV36.KRV", quiet);

    // A text found often, one found rarely (the start of a name near the
    // end) and one found nowhere, so that every field of every contact is
    // looked at.
    const std::string rare = list.At(count - 7).Name.substr(0, 6);
    const std::pair<const char*, std::string> texts[] = {
        {"common", "son"}, {"rare", rare}, {"missing", "qqxzqq"}};
    for (const auto& [what, text] : texts) {
        std::vector<double> ours, peer;
        int found = 0;
        long long grepped = -1;
        for (int r = 0; r < runs; ++r) {
            double t = 0;
            // The C locale: bytes, only a to z folded, as the find compares.
            if (!Run({{"grep", "-c", "-i", "-F", "-e", text, csv}, {"LC_ALL=C"}, "", out, ""}, &t,
                     1))
                Die("grep");
            peer.push_back(t);
            ours.push_back(Seconds([&] { found = FindAll(list, text, false); }));
        }
        std::ifstream(out) >> grepped;
        AddRow({std::string("find a text, all fields (") + what + ")", count, Ms(ours),
                "grep -c -i over the comma file (peer)", Ms(peer), 1});
        if (grepped != found)
            Detail("  (grep counted %lld lines, the find selected %d contacts)\n", grepped, found);
    }
    fs::remove(out);

    // One keystroke: the whole list deselected (all selected before, the
    // worst case), the first match selected, focused and shown. Texts that
    // make the scan long: a name whose first match lies late in the list,
    // and one that begins no name. A keystroke that matches early costs a
    // fraction of a millisecond and is shown in the detail only: next to a
    // scan of a few contacts any ratio says nothing.
    std::string late = "Qqxz";
    for (int i = count - 1; i > count * 3 / 4; i -= 97) {
        const std::string& name = list.At(i).Name;
        if (PrefixScan(list, name) > count * 3 / 4) {
            late = name;
            break;
        }
    }
    {
        const std::string letter(1, list.At(count / 2).Name[0]);
        std::vector<double> ours;
        int at = -1;
        for (int r = 0; r < runs * 3; ++r) {
            list.SelectAll(true);
            ours.push_back(Seconds([&] { at = QuickFind(list, letter, QuickFindField::Name); }));
        }
        Detail("  quick find of \"%s\" (found at %d): %.3f ms\n", letter.c_str(), at, Ms(ours));
    }
    const std::pair<const char*, std::string> prefixes[] = {{"a late name", late},
                                                            {"no name begins so", "Qqxz"}};
    for (const auto& [what, text] : prefixes) {
        std::vector<double> ours, limit;
        int at = -1, plain = -2;
        for (int r = 0; r < runs * 3; ++r) {
            limit.push_back(Seconds([&] { plain = PrefixScan(list, text); }));
            list.SelectAll(true);
            ours.push_back(Seconds([&] { at = QuickFind(list, text, QuickFindField::Name); }));
        }
        if (at != plain)
            Die("quick find and the plain scan disagree");
        AddRow({std::string("quick find, one key (") + what + ")", count, Ms(ours),
                "plain prefix scan over names, one thread (limit)", Ms(limit), 3});
    }
}

// ---- the window and the program ------------------------------------------

std::string Executable(const std::string& self, const std::string& relative)
{
    return (fs::path(self).parent_path() / relative).lexically_normal().string();
}

// Runs karvel_bench_window on the display, `runs` runs of each measurement,
// and takes the medians: the start-up in each style, every switch of style,
// Select All and a scroll to the end in each style, the sorts through the
// menu. A row shows the slowest style (or switch); the detail shows all.
void WindowRows(const std::string& self, const std::string& display, const std::string& folder,
                int runs, const std::vector<int>& counts)
{
    const std::string bench = Executable(self, "karvel_bench_window");
    if (::access(bench.c_str(), X_OK) != 0) {
        Detail("  %s not built\n", bench.c_str());
        return;
    }
    std::string list;
    for (int count : counts)
        list += (list.empty() ? "" : ",") + std::to_string(count);
    const std::string out = folder + "/window.out";
    if (!Run({{bench, "--counts", list, "--runs", std::to_string(runs), "--lines"},
              {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "TMPDIR=" + folder},
              "",
              out,
              folder + "/window.err"}))
        Die("karvel_bench_window");
    std::map<std::string, std::vector<double>> samples;
    {
        std::ifstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t last = line.rfind(' ');
            if (last == std::string::npos)
                continue;
            char* end = nullptr;
            const double ms = std::strtod(line.c_str() + last + 1, &end);
            if (end == line.c_str() + last + 1)
                continue;
            samples[line.substr(0, last)].push_back(ms);
        }
    }
    const char* const styles[] = {"large icons", "small icons", "list", "details"};
    const char* const sorts[] = {"by name", "by company", "by category"};
    const auto median = [&](const std::string& key) {
        auto found = samples.find(key);
        return found == samples.end() ? -1.0 : Median(found->second);
    };
    for (int count : counts) {
        const std::string n = " " + std::to_string(count);
        const double load = median("load" + n);
        if (load < 0)
            continue;
        struct Worst
        {
            double value = -1;
            std::string label;
        };
        const auto take = [](Worst& w, double value, const std::string& label) {
            if (value > w.value) {
                w.value = value;
                w.label = label;
            }
        };
        Worst start, sw, sel, scroll;
        for (int k = 0; k < 4; ++k) {
            const std::string s = " " + std::to_string(k);
            take(start, median("start" + n + s), styles[k]);
            take(sel, median("selectall" + n + s), styles[k]);
            take(scroll, median("scroll" + n + s), styles[k]);
            std::string switches;
            for (int to = 0; to < 4; ++to) {
                if (to == k)
                    continue;
                const double v = median("switch" + n + s + " " + std::to_string(to));
                take(sw, v, std::string(styles[k]) + " to " + styles[to]);
                char cell[48];
                std::snprintf(cell, sizeof cell, " %s %.1f", styles[to], v);
                switches += cell;
            }
            Detail("  window, %7d contacts, %-12s start %7.1f, select-all %6.1f, scroll %6.1f, "
                   "switch to%s ms\n",
                   count, styles[k], median("start" + n + s), median("selectall" + n + s),
                   median("scroll" + n + s), switches.c_str());
        }
        const auto label = [](const char* what, const Worst& w) {
            return std::string(what) + " (" + w.label + ")";
        };
        // The start-up target is set for a million contacts; with fewer, the
        // window's own fixed cost outweighs the load and the row is shown only.
        AddRow({label("window: start-up to painted list", start), count, start.value,
                "the load alone (3x)", load, count >= 1000000 ? 3.0 : 0.0});
        AddRow({label("window: switch", sw), count, sw.value, "a tenth of a second", 100, 1});
        AddRow({label("window: select-all", sel), count, sel.value, "a tenth of a second", 100, 1});
        AddRow({label("window: scroll to the end", scroll), count, scroll.value,
                "a tenth of a second", 100, 1});
        for (int k = 0; k < 3; ++k)
            AddRow({std::string("window: sort ") + sorts[k] + " (menu)", count,
                    median("sort" + n + " " + std::to_string(k)), "a tenth of a second", 100, 1});
    }
}

// The real program on the display, timed from outside by
// karvel_bench_screen: from the exec to the last paint, and from each key or
// click to the last paint, in the details and the large-icon styles. The
// start-up is set against an empty phone book's start and cat(1) of the
// file; `big` contacts (0: none) against the start with `count`.
void ScreenRows(const std::string& self, const std::string& display, const std::string& folder,
                const std::string& data, int count, int big, int runs,
                const std::string& other = "")
{
    const std::string tool = Executable(self, "karvel_bench_screen");
    // `other`: another build of the program, measured the same way in the
    // same run, its rows marked "before" and shown without a target.
    const std::string program = other.empty() ? Executable(self, "../bin/karvel") : other;
    const std::string tag = other.empty() ? "screen: " : "before: ";
    if (::access(tool.c_str(), X_OK) != 0 || ::access(program.c_str(), X_OK) != 0 ||
        !OnPath("openbox")) {
        Detail("  karvel_bench_screen, karvel or openbox missing: no screen rows\n");
        return;
    }
    std::map<std::string, std::vector<double>> samples;
    const auto screen = [&](const std::string& book, int n, int style, bool startOnly) {
        const std::string out = folder + "/screen.out";
        std::vector<std::string> argv = {
            tool,      "--program",           program,  "--count",           std::to_string(n),
            "--style", std::to_string(style), "--runs", std::to_string(runs)};
        if (!book.empty())
            argv.insert(argv.end(), {"--book", book});
        if (startOnly)
            argv.push_back("--start-only");
        if (!Run({argv,
                  {"DISPLAY=" + display, "TMPDIR=" + folder},
                  "",
                  out,
                  folder + "/screen.err"}))
            Die("karvel_bench_screen");
        std::ifstream in(out);
        std::string what;
        int c = 0, st = 0;
        double ms = 0;
        while (in >> what >> c >> st >> ms)
            if (ms >= 0)
                samples[what + " " + std::to_string(c) + " " + std::to_string(st)].push_back(ms);
    };
    const auto median = [&](const std::string& key) {
        auto found = samples.find(key);
        return found == samples.end() ? -1.0 : Median(found->second);
    };
    const std::string book = data + "/KRV36.KRV";
    std::vector<double> cat;
    for (int r = 0; r < runs; ++r) {
        double t = 0;
        if (!Run({{"cat", book}, {}, "", "", ""}, &t))
            Die("cat");
        cat.push_back(t);
    }
    const int styles[] = {3, 0};
    const char* const names[] = {"details", "large icons"};
    for (int k = 0; k < 2; ++k) {
        screen("", 0, styles[k], true);
        screen(book, count, styles[k], false);
    }
    if (big > 0) {
        const std::string bigBook = folder + "/big.KRV";
        WritePhonebookFile(bigBook, big, Seed);
        screen(bigBook, big, 3, true);
        fs::remove(bigBook);
    }

    const std::string n = " " + std::to_string(count);
    for (int k = 0; k < 2; ++k) {
        const std::string st = " " + std::to_string(styles[k]);
        const double empty = median("start 0" + st), full = median("start" + n + st);
        Detail("  screen, %s: start-up %.1f ms with %d contacts, %.1f ms with none\n", names[k],
               full, count, empty);
        AddRow({tag + "start-up, less an empty one (" + names[k] + ")", count, full - empty,
                "cat of the phone book (1.5x)", Ms(cat), other.empty() ? 1.5 : 0});
    }
    if (big > 0)
        AddRow({tag + "start-up (details)", big, median("start " + std::to_string(big) + " 3"),
                "start-up with " + std::to_string(count) + " contacts (3x)",
                median("start" + n + " 3"), other.empty() ? 3.0 : 0.0});

    struct Action
    {
        const char* key;
        const char* label;
    };
    const Action actions[] = {
        {"wheel", "one wheel step"},
        {"find", "Find of a common text, until painted"},
        {"find-box-ok", "closing the count's message box"},
        {"find-close", "closing the Find dialog (scattered sel.)"},
        {"wheel-scattered", "one wheel step (scattered selection)"},
        {"switch", "switch of style, slowest (scattered)"},
        {"switch-back", "switch back, slowest (scattered)"},
        {"sort-company", "sort by company from the menu"},
        {"sort-title", "sort by name from its column title"},
        {"sort-category", "sort by category from the menu"},
        {"jump", "Jump to the last category"},
        {"sort-name", "sort by name from the menu"},
        {"quickfind-click", "click into the quick find box"},
        {"quickfind-key", "quick find, first key"},
        {"quickfind-key2", "quick find, second key"},
        {"list-key", "a letter typed in the list"},
        {"delete-one", "Delete one contact, Yes"},
        {"duplicate", "Duplicate"},
        {"new-ok", "New, a name, OK"},
        {"delete-scattered", "Delete of a scattered thousand, Yes"},
        {"selectall", "Select All from the menu"},
        {"delete-all", "Delete all, Yes"},
    };
    for (const Action& a : actions) {
        for (int k = 0; k < 2; ++k) {
            if (std::string(a.key) == "sort-title" && styles[k] != 3)
                continue; // the icon styles have no column titles
            const std::string key = std::string(a.key) + n + " " + std::to_string(styles[k]);
            // A switch is measured to each other style: the slowest counts.
            double value = median(key);
            const bool isSwitch = std::string(a.key).rfind("switch", 0) == 0;
            for (int to = 0; isSwitch && to < 4; ++to)
                value = std::max(value, median(std::string(a.key) + "-" + std::to_string(to) + n +
                                               " " + std::to_string(styles[k])));
            if (value < 0) {
                Detail("  screen: %s (%s): the screen did not change\n", a.label, names[k]);
                continue;
            }
            AddRow({tag + a.label + " (" + names[k] + ")", count, value, "a tenth of a second", 100,
                    other.empty() ? 1.0 : 0.0});
        }
    }
}

// The real program on the display with the phone book of `count` contacts:
// its peak resident memory once it has loaded and gone idle.
void MemoryRow(const std::string& self, const std::string& display, const std::string& data,
               const std::string& folder, int count)
{
    const std::string program = Executable(self, "../bin/karvel");
    if (::access(program.c_str(), X_OK) != 0) {
        Detail("  %s not built\n", program.c_str());
        return;
    }
    const fs::path root = fs::path(folder) / "program";
    const fs::path config = fs::path(folder) / "config";
    fs::create_directories(root);
    fs::create_directories(config);
    fs::copy_file(program, root / "karvel", fs::copy_options::overwrite_existing);
    const fs::path book = root / "KRV36.KRV";
    fs::remove(book);
    fs::copy_file(data + "/KRV36.KRV", book);
    const long long fileSize = static_cast<long long>(fs::file_size(book));
    std::ofstream(config / "KRV36.INI")
        << "[Window]\nStatus=1\nTop=0\nLeft=0\nWidth=800\nHeight=600\nArrangement=3\nSort=0\n"
           "Toolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]\nNeedRefresh=0\n";

    Child child(
        {{(root / "karvel").string()},
         {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config.string()},
         "",
         "",
         (fs::path(folder) / "karvel.err").string()});
    if (!child.Started())
        Die("start karvel");
    // Idle: no CPU time used for half a second.
    const auto begin = std::chrono::steady_clock::now();
    long long last = -1;
    auto still = std::chrono::steady_clock::now();
    double idleAfter = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long long ticks = CpuTicks(child.Pid());
        const auto now = std::chrono::steady_clock::now();
        if (ticks < 0)
            Die("karvel ended early");
        if (ticks != last) {
            last = ticks;
            still = now;
            idleAfter = std::chrono::duration<double>(now - begin).count();
        } else if (now - still > std::chrono::milliseconds(500) && ticks > 0) {
            break;
        }
        if (now - begin > std::chrono::seconds(60))
            Die("karvel never went idle");
    }
    const long long peak = PeakResidentBytes(child.Pid());
    child.Signal(SIGTERM);
    if (!child.Wait(std::chrono::seconds(20)))
        Detail("  karvel did not end on SIGTERM\n");
    Detail("  the program went idle %.2f s after its start\n", idleAfter);
    AddRow({"program peak memory, phone book loaded", count, peak / 1e6,
            "the phone book file's size (2x)", fileSize / 1e6, 2, Unit::Megabytes});
    fs::remove_all(root);
}

// ---- synchronisation ----------------------------------------------------------

// karvel_bench_sync: the phone book synchronised with an address book on a
// local Radicale next to vdirsyncer with the same contacts, each tool timed
// from its exec to its exit. Its rows come back in a file, a tab between
// fields: operation, contacts, ours, reference, the reference's figure, note.
void SyncRows(const std::string& self, const std::string& folder, int runs)
{
    const std::string tool = Executable(self, "karvel_bench_sync");
    if (::access(tool.c_str(), X_OK) != 0)
        return;
    const std::string rowsFile = folder + "/sync.rows", out = folder + "/sync.out",
                      err = folder + "/sync.err";
    Detail("\nthe synchronisation with a local Radicale, next to vdirsyncer\n");
    const bool ok = Run({{tool, "--runs", std::to_string(runs), "--rows", rowsFile},
                         {"TMPDIR=" + folder},
                         "",
                         out,
                         err});
    Detail("%s", Slurp(out).c_str());
    if (!ok) {
        Detail("  karvel_bench_sync failed: %s\n", Slurp(err).c_str());
        return;
    }
    std::ifstream in(rowsFile);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() != 6)
            Die("karvel_bench_sync row: " + line);
        AddRow({f[0], std::atoi(f[1].c_str()), std::atof(f[2].c_str()), f[3],
                std::atof(f[4].c_str()), 1, Unit::Milliseconds, true, f[5]});
    }
}

// ---- the table --------------------------------------------------------------

void PrintTable()
{
    std::printf("\n%-64s %9s %11s  %-40s %11s %7s %7s\n", "operation", "contacts", "ours",
                "reference", "reference", "ratio", "target");
    std::printf("%s\n", std::string(158, '-').c_str());
    int missed = 0, shown = 0;
    for (const Row& r : rows) {
        const char* unit = r.unit == Unit::Megabytes ? "MB" : "ms";
        const double ratio = r.ref > 0 ? r.ours / r.ref : 0;
        std::printf("%-64s %9d %8.1f %s  %-40s %8.1f %s %6.2fx  ", r.what.c_str(), r.count, r.ours,
                    unit, r.reference.c_str(), r.ref, unit, ratio);
        if (r.target <= 0) {
            ++shown;
            std::printf("(shown)\n");
            continue;
        }
        const bool met = ratio < r.target;
        missed += !met;
        std::printf("<%gx %s\n", r.target, met ? "ok" : "MISSED");
    }
    std::printf("%s\n", std::string(158, '-').c_str());
    for (const Row& r : rows)
        if (!r.note.empty())
            std::printf("%s: %s\n", r.what.c_str(), r.note.c_str());
    std::printf("ratio = ours / reference (medians); peer rows must stay below 1x, limit rows "
                "below 3x,\nwindow interactions below a tenth of a second, start-up within 3x of "
                "the load (a million contacts), memory within 2x the file.\n");
    std::printf("%d of %zu rows met their target.\n",
                static_cast<int>(rows.size()) - shown - missed,
                rows.size() - static_cast<std::size_t>(shown));
}

// How much the host gives us now: a fixed loop of additions on one thread,
// then on every thread at once (the slowest thread). On a quiet host of this
// kind both take about the same time; a busy or throttled host shows here,
// and every row of the run moves with it.
void HostSpeed(const char* when)
{
    const auto loop = [] {
        volatile std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < 100000000; ++i)
            sum = sum + i;
    };
    const double one = Seconds(loop);
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> each(n);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back([&, t] { each[t] = Seconds(loop); });
    for (std::thread& t : threads)
        t.join();
    Detail(
        "host speed %s: a fixed loop takes %.1f ms on one thread, %.1f ms on each of %u at once\n",
        when, one * 1e3, *std::max_element(each.begin(), each.end()) * 1e3, n);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts = {100000, 1000000};
    int runs = 5;
    bool window = true;
    int big = 3000000;  // contacts of the largest start-up, 0 for none
    std::string before; // another karvel executable for the screen rows
    bool sync = true;   // the synchronisation rows
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--counts" && i + 1 < argc)
            counts = ParseCounts(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-window")
            window = false;
        else if (a == "--big" && i + 1 < argc)
            big = std::atoi(argv[++i]);
        else if (a == "--before" && i + 1 < argc)
            before = argv[++i];
        else if (a == "--no-sync")
            sync = false;
        else {
            std::fprintf(stderr,
                         "usage: %s [--counts N,N] [--runs N] [--no-window] [--big N]"
                         " [--before KARVEL] [--no-sync]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    ScratchFolder scratch;
    const auto started = std::chrono::steady_clock::now();
    Detail("Karvel benchmark: %d runs of each row, medians; data in %s\n", runs,
           scratch.Path().c_str());
    Detail("machine: %u threads\n", std::thread::hardware_concurrency());
    HostSpeed("at the start");

    for (int count : counts) {
        const std::string folder = scratch.File(std::to_string(count));
        fs::create_directories(folder);
        WritePhonebookFile(folder + "/KRV36.KRV", count, Seed);
        {
            ContactList list;
            NoStatusLine quiet;
            LoadPhonebook(list, folder + "/KRV36.KRV", quiet);
            ExportDelimitedFile(list, folder + "/export.csv", ',', quiet);
        }
        Detail("\n%d contacts: phone book %.1f MB, comma file %.1f MB\n", count,
               fs::file_size(folder + "/KRV36.KRV") / 1e6,
               fs::file_size(folder + "/export.csv") / 1e6);
        Detail("  %-64s %9s   %-40s %9s   %5s\n", "", "ours ms", "reference", "ms", "ratio");
        StoreRows(folder, count, runs);
        VCardRows(folder, count, runs);
        SortRows(folder, count, std::max(1, (runs + 1) / 2));
        FindRows(folder, count, runs);
    }

    if (window) {
        VirtualDisplay display;
        if (!display.Ok()) {
            Detail("\nno Xvfb: run scripts/bootstrap for the window rows\n");
        } else {
            Detail("\nthe window on the virtual display %s\n", display.Name().c_str());
            WindowRows(self, display.Name(), scratch.Path(), std::max(1, (runs + 1) / 2), counts);
            const int largest = *std::max_element(counts.begin(), counts.end());
            if (!before.empty())
                ScreenRows(self, display.Name(), scratch.Path(),
                           scratch.File(std::to_string(largest)), largest, big,
                           std::max(1, (runs + 1) / 2), before);
            ScreenRows(self, display.Name(), scratch.Path(), scratch.File(std::to_string(largest)),
                       largest, big, std::max(1, (runs + 1) / 2));
            MemoryRow(self, display.Name(), scratch.File(std::to_string(largest)), scratch.Path(),
                      largest);
        }
    }

    if (sync)
        SyncRows(self, scratch.Path(), std::max(1, (runs + 1) / 2));

    HostSpeed("at the end");
    PrintTable();
    std::printf("The benchmark took %.0f s.\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
