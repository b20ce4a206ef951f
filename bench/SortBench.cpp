// The three sorts of a million contacts next to sort(1) of the same keys
// (converted to UTF-8, one per line) under the same UTF-8 locale, in the same
// run. Our time is the whole sort of the list (SortContacts): the keys and
// the order, then the moving of the contacts; both parts are shown.
//
//   karvel_bench_sort [count]
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "mainwindow/Collation.h"
#include "mainwindow/Sorting.h"
#include "store/AnsiText.h"
#include "store/ContactList.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 3;
constexpr const char* PeerLocale = "en_US.UTF-8";

// Runs a program found on PATH with the arguments, no shell involved, its
// output to `output`, with LC_ALL set to `locale`; false when it failed.
bool Run(const std::vector<std::string>& args, const std::string& output, const char* locale)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.emplace_back(*e);
    env.push_back(std::string("LC_ALL=") + locale);
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerLocaleInstalled()
{
    locale_t l = newlocale(LC_ALL_MASK, PeerLocale, nullptr);
    if (!l)
        return false;
    freelocale(l);
    return true;
}

const char* KindName(SortKind kind)
{
    switch (kind) {
    case SortKind::Name:
        return "name";
    case SortKind::Company:
        return "company";
    case SortKind::Category:
        return "category";
    }
    return "?";
}

void Fill(ContactList& list, const std::vector<Contact>& contacts)
{
    list.Clear();
    list.Reserve(static_cast<int>(contacts.size()));
    for (const Contact& c : contacts)
        list.Add(c);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc >= 2 ? std::atoi(argv[1]) : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/karvel-sort-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const bool peer = PeerLocaleInstalled();
    std::printf("sort benchmark: %d contacts, median of %d runs, collation en_US%s\n", count, Runs,
                peer ? "" : " (no en_US.UTF-8 locale: run scripts/bootstrap for the peer)");

    const std::vector<Contact> contacts = bench::GenerateContacts(count, 20240601);
    const Collation collation("en_US");
    ContactList list;

    std::printf("%-9s %10s %10s %10s %12s %8s\n", "sort", "ours ms", "(order", "move)",
                "sort(1) ms", "ours/peer");
    bool allFaster = true;
    for (SortKind kind : {SortKind::Name, SortKind::Company, SortKind::Category}) {
        std::vector<double> whole, order, move, external;
        // SortContacts is exactly these two steps; timed apart to show both.
        for (int run = 0; run < Runs; ++run) {
            Fill(list, contacts);
            std::vector<int> sorted;
            order.push_back(Seconds([&] { sorted = SortedOrder(list, kind, collation); }));
            move.push_back(Seconds([&] { list.Reorder(sorted); }));
            whole.push_back(order.back() + move.back());
        }
        double peerTime = 0;
        if (peer) {
            const std::string keys = folder + "/keys.txt";
            {
                std::FILE* f = std::fopen(keys.c_str(), "wb");
                if (!f) {
                    std::perror("keys");
                    return 1;
                }
                for (const Contact& c : contacts) {
                    const std::string line = AnsiToUtf8(SortKeyText(c, kind)) + "\n";
                    std::fwrite(line.data(), 1, line.size(), f);
                }
                std::fclose(f);
            }
            for (int run = 0; run < Runs; ++run) {
                bool ok = true;
                external.push_back(Seconds([&] {
                    ok = Run({"sort", keys}, folder + "/sorted.txt", PeerLocale);
                }));
                if (!ok) {
                    std::fprintf(stderr, "sort(1) failed\n");
                    return 1;
                }
            }
            peerTime = Median(external);
            std::filesystem::remove(keys);
            std::filesystem::remove(folder + "/sorted.txt");
        }
        const double ours = Median(whole);
        if (peer && ours >= peerTime)
            allFaster = false;
        std::printf("%-9s %10.1f %10.1f %10.1f", KindName(kind), ours * 1e3, Median(order) * 1e3,
                    Median(move) * 1e3);
        if (peer)
            std::printf(" %12.1f %7.2fx\n", peerTime * 1e3, ours / peerTime);
        else
            std::printf(" %12s %8s\n", "-", "-");
    }
    std::filesystem::remove_all(folder);
    if (peer)
        std::printf("target: each of our sorts faster than sort(1): %s\n",
                    allFaster ? "ok" : "MISSED");
    return 0;
}
