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
#include <filesystem>
#include <functional>
#include <locale.h>
#include <string>
#include <vector>

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 3;
constexpr const char* PeerLocale = "en_US.UTF-8";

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
    // The earlier run's contacts and workspace are given back on the list's
    // release thread; that is over before the next sort is timed.
    list.Release().Wait();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc >= 2 ? std::atoi(argv[1]) : 1000000;
    const ScratchFolder folder("karvel-sort");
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
            RawVector<int> sorted;
            order.push_back(Seconds([&] { sorted = SortedOrder(list, kind, collation); }));
            move.push_back(Seconds([&] { list.Reorder(sorted); }));
            whole.push_back(order.back() + move.back());
        }
        double peerTime = 0;
        if (peer) {
            const std::string keys = folder.File("keys.txt");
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
                    ok = Run({{"sort", keys},
                              {std::string("LC_ALL=") + PeerLocale},
                              "",
                              folder.File("sorted.txt"),
                              ""});
                }));
                if (!ok) {
                    std::fprintf(stderr, "sort(1) failed\n");
                    return 1;
                }
            }
            peerTime = Median(external);
            std::filesystem::remove(keys);
            std::filesystem::remove(folder.File("sorted.txt"));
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
    if (peer)
        std::printf("target: each of our sorts faster than sort(1): %s\n",
                    allFaster ? "ok" : "MISSED");
    return 0;
}
