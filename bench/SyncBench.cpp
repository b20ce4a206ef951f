// The synchronisation of a phone book with an address book on a local
// Radicale, next to vdirsyncer doing the same with the same contacts on the
// same server in the same run. Both are timed from outside, from the exec of
// the tool to its exit, start-up included: vdirsyncer's `sync` between a
// folder of .vcf files and the address book, our `sync` below between a
// phone book and the address book.
//
//   karvel_bench_sync [--first N] [--count N] [--runs N] [--rows FILE]
//       The driver. Each run of the first row uploads N contacts (500
//       unless told) into a fresh address book of each tool; the second row
//       syncs 5 contacts changed here and 5 changed on the server among
//       --count (10,000) contacts. With --rows, the rows go into FILE for
//       karvel_bench's table, one per line, fields separated by tabs. 0 for
//       either count leaves its row out.
//   karvel_bench_sync sync FOLDER URL USER
//       One synchronisation as the program makes it: FOLDER/KRV36.KRV and
//       its side file loaded, the sync with the address book at URL, the
//       outcome applied, the phone book saved when it changed, the side file
//       written. The password comes from KARVEL_BENCH_PASSWORD. Prints the
//       counts.
//   karvel_bench_sync edit FOLDER PHONE INDEX...
//       Gives the contacts at those positions the phone number PHONE and
//       saves the phone book and its side file, as an edit in the window and
//       a save do.
//
// KARVEL_BENCH_SYNC_WRAP runs our syncs under another command (a profiler).
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "store/ContactList.h"
#include "store/FileFingerprint.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"
#include "store/VCardMapping.h"
#include "store/VCardWriter.h"
#include "support/RadicaleServer.h"
#include "sync/CardDavClient.h"
#include "sync/SideFile.h"
#include "sync/SyncEngine.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace karvel;
using namespace karvel::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t Seed = 20240601u;
constexpr const char* PasswordVariable = "KARVEL_BENCH_PASSWORD";
constexpr const char* User = "bench";

std::array<std::string, 15> CategoryNames()
{
    std::array<std::string, 15> names;
    for (int k = 0; k < 15; ++k)
        names[static_cast<std::size_t>(k)] = "Category " + std::to_string(k);
    return names;
}

// ---- the program's side: one synchronisation, exec to exit -----------------

// How long each step of our sync took, written to the standard error at
// the end as one line: "phases: load 2.1 side-file 9.0 ... ms".
class Phases
{
public:
    void operator()(const char* step)
    {
        const auto now = std::chrono::steady_clock::now();
        char cell[64];
        std::snprintf(cell, sizeof cell, " %s %.1f", step,
                      std::chrono::duration<double, std::milli>(now - last_).count());
        line_ += cell;
        last_ = now;
    }
    ~Phases()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        std::fprintf(stderr, "phases:%s ms; CPU time %.1f ms\n", line_.c_str(),
                     ms(usage.ru_utime) + ms(usage.ru_stime));
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::string line_;
};

int SyncCommand(int argc, char** argv, const std::string& folder, const std::string& url,
                const std::string& user)
{
    Phases phase;
    QCoreApplication app(argc, argv); // the client's event loops need one
    const char* password = std::getenv(PasswordVariable);
    if (!password) {
        std::fprintf(stderr, "%s is not set\n", PasswordVariable);
        return 2;
    }
    const std::string book = folder + "/KRV36.KRV";
    const std::array<std::string, 15> names = CategoryNames();
    NoStatusLine quiet;
    ContactList list;
    phase("start");
    LoadPhonebook(list, book, quiet);
    const FileFingerprint loaded = TakeFingerprint(book);
    phase("load");
    SideFileLoad side = ReadSideFile(book, list, loaded);
    SyncState state = std::move(side.state);
    state.UseAddressBook(url);
    phase("read-side-file");
    const SyncSnapshot snapshot = TakeSyncSnapshot(list, state, names);
    phase("snapshot");

    CardDavAccount account;
    account.url = url;
    account.user = user;
    account.password = password;
    CardDavClient client(account);
    SyncOutcome outcome = RunSync(client, snapshot, nullptr);
    phase("sync");
    if (!outcome.completed) {
        std::fprintf(stderr, "sync failed (%d): %s\n", outcome.errorStatus, outcome.error.c_str());
        return 1;
    }
    const SyncCounts counts = outcome.counts;
    ApplySyncOutcome(list, state, std::move(outcome));
    phase("apply");
    if (list.Modified)
        SavePhonebook(list, book, quiet);
    phase("save");
    WriteSideFile(book, list, state, StatFingerprint(book));
    phase("write-side-file");
    std::printf("uploaded %d taken %d deletedHere %d deletedThere %d conflicts %d\n",
                counts.uploaded, counts.taken, counts.deletedHere, counts.deletedThere,
                counts.conflicts);
    return 0;
}

int EditCommand(const std::string& folder, const std::string& phone,
                const std::vector<int>& positions)
{
    const std::string book = folder + "/KRV36.KRV";
    NoStatusLine quiet;
    ContactList list;
    LoadPhonebook(list, book, quiet);
    const SideFileLoad side = ReadSideFile(book, list, TakeFingerprint(book));
    for (int i : positions) {
        list.At(i).Phone = phone;
        list.Changed(i);
    }
    SavePhonebook(list, book, quiet);
    WriteSideFile(book, list, side.state, StatFingerprint(book));
    return 0;
}

// ---- the driver ---------------------------------------------------------------

struct Options
{
    int first = 500;   // contacts of the first sync (upload)
    int count = 10000; // contacts among which 10 change
    int runs = 3;
    std::string rowsFile;
};

struct Tools
{
    std::string self;
    test::RadicaleServer* server = nullptr;
    std::string password;
    std::vector<Contact> contacts;
    std::array<std::string, 15> names = CategoryNames();
};

std::string Uid(int i)
{
    return "bench-" + std::to_string(i);
}

// The card of contact i: the properties the phone book keeps, and its UID.
// vdirsyncer's folder and the cards put on the server are these.
std::string CardOf(const Tools& tools, const Contact& contact, int i)
{
    std::vector<VCardProperty> properties = VCardPropertiesOf(contact, tools.names);
    properties.push_back({"", "UID", {}, Uid(i)});
    std::string card;
    AppendVCard(card, properties);
    return card;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        Die("write " + path);
}

double ServerCpuMs(const Tools& tools)
{
    return CpuTicks(tools.server->Pid()) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A run that must succeed; its wall-clock seconds. When it fails, what it
// wrote to its standard error is shown.
double TimedRun(const Launch& launch, const char* what)
{
    double seconds = 0;
    if (!Run(launch, &seconds)) {
        std::ifstream errors(launch.errors);
        std::fprintf(stderr, "%s failed: %s\n", what,
                     std::string(std::istreambuf_iterator<char>(errors), {}).c_str());
        std::exit(1);
    }
    return seconds;
}

// One side of the comparison: a folder the tool syncs with one address book.
struct Side
{
    std::string folder;
    std::string url;
};

// Our phone book of contacts [0, n), without a side file.
Side OurSide(const Tools& tools, const std::string& root, const std::string& book, int n)
{
    const std::string folder = root + "/" + book;
    fs::create_directories(folder);
    ContactList list;
    for (int i = 0; i < n; ++i)
        list.Add(tools.contacts[static_cast<std::size_t>(i)]);
    NoStatusLine quiet;
    SavePhonebook(list, folder + "/KRV36.KRV", quiet);
    return {folder, tools.server->CreateAddressBook(User, book)};
}

// KARVEL_BENCH_SYNC_WRAP, split at blanks: a command our syncs run under,
// for a profiler ("perf record -g -o sync.data --"; each run replaces the
// last one's file).
std::vector<std::string> Wrapper()
{
    std::vector<std::string> words;
    if (const char* wrap = std::getenv("KARVEL_BENCH_SYNC_WRAP")) {
        std::istringstream in(wrap);
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    return words;
}

double OurSync(const Tools& tools, const Side& side, const std::string& expect = "")
{
    const std::string out = side.folder + "/sync.out";
    std::vector<std::string> argv = Wrapper();
    for (const std::string& a :
         {tools.self, std::string("sync"), side.folder, side.url, std::string(User)})
        argv.push_back(a);
    const double s = TimedRun({argv,
                               {std::string(PasswordVariable) + "=" + tools.password},
                               "",
                               out,
                               side.folder + "/sync.err"},
                              "karvel_bench_sync sync");
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    if (!expect.empty() && line.rfind(expect, 0) != 0)
        Die("our sync did " + line + ", not " + expect);
    std::ifstream errors(side.folder + "/sync.err");
    for (std::string phases; std::getline(errors, phases);)
        if (phases.rfind("phases:", 0) == 0)
            std::printf("    ours, %s\n", phases.c_str());
    return s;
}

// vdirsyncer's side: a folder of .vcf files, a configuration and a status
// folder of its own beside it.
Side PeerSide(const Tools& tools, const std::string& root, const std::string& book, int n)
{
    const std::string folder = root + "/" + book;
    fs::create_directories(folder + "/cards");
    fs::create_directories(folder + "/status");
    for (int i = 0; i < n; ++i)
        WriteFile(folder + "/cards/" + Uid(i) + ".vcf",
                  CardOf(tools, tools.contacts[static_cast<std::size_t>(i)], i));
    const std::string url = tools.server->CreateAddressBook(User, book);
    std::ofstream config(folder + "/config");
    config << "[general]\nstatus_path = \"" << folder << "/status/\"\n\n"
           << "[pair bench]\na = \"local\"\nb = \"remote\"\ncollections = null\n"
           << "conflict_resolution = \"b wins\"\n\n"
           << "[storage local]\ntype = \"filesystem\"\npath = \"" << folder << "/cards/\"\n"
           << "fileext = \".vcf\"\n\n"
           << "[storage remote]\ntype = \"carddav\"\nurl = \"" << url << "\"\n"
           << "username = \"" << User << "\"\npassword = \"" << tools.password << "\"\n";
    if (!config)
        Die("vdirsyncer config");
    return {folder, url};
}

// vdirsyncer's command; with `copies` at 0 or more, the number of cards it
// must say it copied (either way), so that both tools are seen doing the
// same work.
double PeerRun(const Side& side, const char* command, int copies = -1)
{
    const std::string errors = side.folder + "/vdirsyncer.err";
    const double s = TimedRun({{"vdirsyncer", "-c", side.folder + "/config", command},
                               {"HOME=" + side.folder, "XDG_CONFIG_HOME=" + side.folder},
                               "",
                               side.folder + "/vdirsyncer.out",
                               errors},
                              "vdirsyncer");
    if (copies >= 0) {
        std::ifstream in(errors);
        int copied = 0;
        for (std::string line; std::getline(in, line);)
            copied += line.rfind("Copying (", 0) == 0;
        if (copied != copies)
            Die("vdirsyncer copied " + std::to_string(copied) + " cards, not " +
                std::to_string(copies));
    }
    return s;
}

// The cards of an address book written straight into Radicale's storage
// while it is stopped: a server that already holds the contacts, without
// uploading them one by one.
void SeedAddressBook(const Tools& tools, const std::string& book, int n)
{
    const std::string folder =
        tools.server->StorageFolder() + "/collection-root/" + User + "/" + book;
    if (!fs::is_directory(folder))
        Die("no storage folder " + folder);
    for (int i = 0; i < n; ++i)
        WriteFile(folder + "/" + Uid(i) + ".vcf",
                  CardOf(tools, tools.contacts[static_cast<std::size_t>(i)], i));
}

struct Row
{
    std::string what;
    int count;
    double ours, ref;
    std::string reference, note;
};

double Ms(const std::vector<double>& seconds)
{
    return Median(seconds) * 1e3;
}

std::string Share(double serverMs, double wallMs)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.0f%%", wallMs > 0 ? 100.0 * serverMs / wallMs : 0.0);
    return text;
}

// The row's note: how much of each tool's time the server spent working.
std::string ServerNote(double serverOurs, double ours, double serverPeer, double peer)
{
    std::string note = "Radicale's own CPU time is " + Share(serverOurs, ours) + " of ours and " +
                       Share(serverPeer, peer) + " of vdirsyncer's";
    if (serverOurs * 2 > ours && serverPeer * 2 > peer)
        note += ": the server dominates both";
    return note;
}

Row FirstSyncRow(Tools& tools, const std::string& root, int n, int runs)
{
    std::printf("first sync: %d contacts uploaded into a fresh address book, %d runs\n", n, runs);
    std::vector<double> ours, peer, ourServer, peerServer, discover;
    for (int r = 0; r < runs; ++r) {
        const std::string tag = std::to_string(r);
        const Side mine = OurSide(tools, root, "karvel-first-" + tag, n);
        const Side theirs = PeerSide(tools, root, "vdirsyncer-first-" + tag, n);
        discover.push_back(PeerRun(theirs, "discover"));
        // Who goes first alternates, so that neither always meets a server
        // just warmed up by the other.
        for (int turn = 0; turn < 2; ++turn) {
            const double before = ServerCpuMs(tools);
            if ((turn == 0) == (r % 2 == 0)) {
                ours.push_back(OurSync(tools, mine, "uploaded " + std::to_string(n) + " "));
                ourServer.push_back(ServerCpuMs(tools) - before);
            } else {
                peer.push_back(PeerRun(theirs, "sync", n));
                peerServer.push_back(ServerCpuMs(tools) - before);
            }
        }
        std::printf("  run %d: ours %.0f ms (Radicale's CPU %.0f ms), vdirsyncer %.0f ms "
                    "(Radicale's CPU %.0f ms; its discover %.0f ms before, not counted)\n",
                    r + 1, ours.back() * 1e3, ourServer.back(), peer.back() * 1e3,
                    peerServer.back(), discover.back() * 1e3);
        std::fflush(stdout);
    }
    const double serverOurs = Median(ourServer), serverPeer = Median(peerServer);
    return {"sync: first sync, upload into a fresh address book",
            n,
            Ms(ours),
            Ms(peer),
            "vdirsyncer sync (peer)",
            ServerNote(serverOurs, Ms(ours), serverPeer, Ms(peer))};
}

// Every card's ETag (a sync-collection report from the start), through curl
// without a time limit.
void WarmUp(const Tools& tools, const std::string& root, const std::string& url)
{
    const std::string credentials = root + "/curl.config";
    WriteFile(credentials, "user = \"" + std::string(User) + ":" + tools.password + "\"\n");
    fs::permissions(credentials, fs::perms::owner_read | fs::perms::owner_write);
    TimedRun({{"curl", "-sS", "-f", "-o", "/dev/null", "-K", credentials, "-X", "REPORT", "-H",
               "Content-Type: application/xml", "--data",
               "<?xml version=\"1.0\"?><sync-collection xmlns=\"DAV:\"><sync-token/>"
               "<sync-level>1</sync-level><prop><getetag/></prop></sync-collection>",
               url},
              {},
              "",
              "",
              root + "/curl.err"},
             "curl REPORT");
    fs::remove(credentials);
}

Row ChangesRow(Tools& tools, const std::string& root, int n, int runs)
{
    std::printf("10 changes among %d contacts (5 here, 5 on the server), %d runs\n", n, runs);
    const std::string ourBook = "karvel-changes", peerBook = "vdirsyncer-changes";
    const Side mine = OurSide(tools, root, ourBook, n);
    const Side theirs = PeerSide(tools, root, peerBook, n);
    tools.server->Stop();
    SeedAddressBook(tools, ourBook, n);
    SeedAddressBook(tools, peerBook, n);
    if (!tools.server->Start())
        Die("Radicale did not start again: " + tools.server->Problem());
    // Radicale reads every card of a collection it has not seen yet before it
    // answers, which for 10,000 cards takes longer than a client waits; a
    // listing of each address book first has that done.
    WarmUp(tools, root, mine.url);
    WarmUp(tools, root, theirs.url);
    // Both sides pair their contacts with the cards already there; this is
    // where each learns the other side, not measured.
    const double pairOurs = OurSync(tools, mine, "uploaded 0 taken 0 ");
    const double discover = PeerRun(theirs, "discover");
    const double pairPeer = PeerRun(theirs, "sync");
    std::printf("  pairing with the %d cards on the server (not counted): ours %.0f ms, "
                "vdirsyncer %.0f ms (and its discover %.0f ms)\n",
                n, pairOurs * 1e3, pairPeer * 1e3, discover * 1e3);

    std::vector<double> ours, peer, ourServer, peerServer;
    const int stride = n / 5;
    for (int r = 0; r < runs; ++r) {
        const std::string phone = "+1 555 0100 " + std::to_string(r);
        std::vector<int> here, there;
        for (int k = 0; k < 5; ++k) {
            here.push_back((k * stride + 7 * r + 3) % n);
            there.push_back((k * stride + stride / 2 + 7 * r + 3) % n);
        }
        // Here: our phone book edited and saved; vdirsyncer's files rewritten.
        std::vector<std::string> editArgs = {tools.self, "edit", mine.folder, phone};
        for (int i : here)
            editArgs.push_back(std::to_string(i));
        TimedRun({editArgs, {}, "", "", mine.folder + "/edit.err"}, "karvel_bench_sync edit");
        for (int i : here) {
            Contact c = tools.contacts[static_cast<std::size_t>(i)];
            c.Phone = phone;
            WriteFile(theirs.folder + "/cards/" + Uid(i) + ".vcf", CardOf(tools, c, i));
        }
        // There: the same cards changed as a phone would, in both address books.
        for (int i : there) {
            Contact c = tools.contacts[static_cast<std::size_t>(i)];
            c.Phone = phone;
            const std::string card = CardOf(tools, c, i);
            tools.server->PutCard(mine.url + Uid(i) + ".vcf", card, User);
            tools.server->PutCard(theirs.url + Uid(i) + ".vcf", card, User);
        }
        for (int turn = 0; turn < 2; ++turn) {
            const double before = ServerCpuMs(tools);
            if ((turn == 0) == (r % 2 == 0)) {
                ours.push_back(OurSync(tools, mine, "uploaded 5 taken 5 "));
                ourServer.push_back(ServerCpuMs(tools) - before);
            } else {
                peer.push_back(PeerRun(theirs, "sync", 10));
                peerServer.push_back(ServerCpuMs(tools) - before);
            }
        }
        // Every tool keeps the changes of the other side of the next run.
        for (int i : there)
            tools.contacts[static_cast<std::size_t>(i)].Phone = phone;
        for (int i : here)
            tools.contacts[static_cast<std::size_t>(i)].Phone = phone;
        std::printf("  run %d: ours %.0f ms (Radicale's CPU %.0f ms), vdirsyncer %.0f ms "
                    "(Radicale's CPU %.0f ms)\n",
                    r + 1, ours.back() * 1e3, ourServer.back(), peer.back() * 1e3,
                    peerServer.back());
        std::fflush(stdout);
    }
    const double serverOurs = Median(ourServer), serverPeer = Median(peerServer);
    return {"sync: 10 changes, 5 here and 5 on the server",
            n,
            Ms(ours),
            Ms(peer),
            "vdirsyncer sync (peer)",
            ServerNote(serverOurs, Ms(ours), serverPeer, Ms(peer))};
}

std::string RandomPassword()
{
    std::random_device device;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string password;
    for (int i = 0; i < 24; ++i)
        password += letters[device() % (sizeof letters - 1)];
    return password;
}

int Driver(const Options& options)
{
    if (!OnPath("vdirsyncer")) {
        std::printf("vdirsyncer not found: run scripts/bootstrap for the sync rows\n");
        return 0;
    }
    Tools tools;
    tools.self = fs::canonical("/proc/self/exe").string();
    tools.password = RandomPassword();
    test::RadicaleServer::Options serverOptions;
    serverOptions.users = {{User, tools.password}};
    test::RadicaleServer server(serverOptions);
    if (!server.Ok()) {
        std::printf("no sync rows: %s\n", server.Problem().c_str());
        return 0;
    }
    tools.server = &server;
    tools.contacts = GenerateContacts(std::max(options.first, options.count), Seed);
    ScratchFolder scratch("karvel-sync-bench");
    std::printf("Radicale at %s, storage in %s; the tools' folders in %s\n",
                server.BaseUrl().c_str(), server.StorageFolder().c_str(), scratch.Path().c_str());

    std::vector<Row> rows;
    if (options.first > 0)
        rows.push_back(FirstSyncRow(tools, scratch.Path(), options.first, options.runs));
    if (options.count >= 10) // five here and five there, all different
        rows.push_back(ChangesRow(tools, scratch.Path(), options.count, options.runs));

    std::printf("\n%-52s %9s %10s %10s %7s\n", "operation", "contacts", "ours ms", "vdirsyncer",
                "ratio");
    for (const Row& row : rows)
        std::printf("%-52s %9d %10.1f %10.1f %6.2fx\n  %s\n", row.what.c_str(), row.count, row.ours,
                    row.ref, row.ref > 0 ? row.ours / row.ref : 0.0, row.note.c_str());
    if (!options.rowsFile.empty()) {
        std::ofstream out(options.rowsFile);
        for (const Row& row : rows)
            out << row.what << '\t' << row.count << '\t' << row.ours << '\t' << row.reference
                << '\t' << row.ref << '\t' << row.note << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "sync" && argc == 5)
            return SyncCommand(argc, argv, argv[2], argv[3], argv[4]);
        if (command == "edit" && argc > 4) {
            std::vector<int> positions;
            for (int i = 4; i < argc; ++i)
                positions.push_back(std::atoi(argv[i]));
            return EditCommand(argv[2], argv[3], positions);
        }
        Options options;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--first" && i + 1 < argc)
                options.first = std::max(0, std::atoi(argv[++i]));
            else if (a == "--count" && i + 1 < argc)
                options.count = std::max(0, std::atoi(argv[++i]));
            else if (a == "--runs" && i + 1 < argc)
                options.runs = std::max(1, std::atoi(argv[++i]));
            else if (a == "--rows" && i + 1 < argc)
                options.rowsFile = argv[++i];
            else {
                std::fprintf(stderr,
                             "usage: %s [--first N] [--count N] [--runs N] [--rows FILE]\n"
                             "       %s sync FOLDER URL USER\n"
                             "       %s edit FOLDER PHONE INDEX...\n",
                             argv[0], argv[0], argv[0]);
                return 2;
            }
        }
        return Driver(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
