// Find and quick find on a million contacts, next to `grep -c -i` of the same
// text over the exported comma file of the same contacts, in the same run.
// Target: one find and one keystroke of quick find each well within a tenth
// of a second.
//
//   karvel_bench_find [count]
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "mainwindow/Finding.h"
#include "store/ContactList.h"
#include "store/Delimited.h"
#include "store/StatusLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 5;
constexpr double Target = 0.1; // seconds

// grep -c -i text file, no shell involved, in the C locale (bytes, only a to z
// folded, as our find does); returns its count or -1.
long long GrepCount(const std::string& text, const std::string& file, const std::string& output)
{
    if (!Run({{"grep", "-c", "-i", "-F", "-e", text, file}, {"LC_ALL=C"}, "", output, ""}, nullptr,
             1))
        return -1;
    long long n = -1;
    std::ifstream(output) >> n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc >= 2 ? std::atoi(argv[1]) : 1000000;
    const ScratchFolder folder("karvel-find");
    const std::string csv = folder.File("export.csv");
    const std::string out = folder.File("grep.txt");

    ContactList list;
    bench::FillContactList(list, count, 20240601);
    NoStatusLine quiet;
    ExportDelimitedFile(list, csv, ',', quiet);

    // A text found often, one found rarely (a name near the end) and one
    // found nowhere, so that every field of every contact is looked at.
    const std::string rare = list.At(count - 7).Name.substr(0, 6);
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"common", "son"}, {"rare", rare}, {"missing", "qqxzqq"}};

    std::printf("find benchmark: %d contacts, median of %d runs\n", count, Runs);
    std::printf("%-22s %8s %10s %10s %10s\n", "", "found", "ours ms", "grep ms", "grep count");
    bool met = true;
    for (const auto& [what, text] : texts) {
        for (bool matchCase : {false, true}) {
            std::vector<double> ours, peer;
            int found = 0;
            long long grepped = -1;
            for (int run = 0; run < Runs; ++run) {
                ours.push_back(Seconds([&] { found = FindAll(list, text, matchCase); }));
                if (!matchCase)
                    peer.push_back(Seconds([&] { grepped = GrepCount(text, csv, out); }));
            }
            const double t = Median(ours);
            met = met && t < Target;
            const std::string label = std::string("find ") + what + (matchCase ? " (case)" : "");
            if (matchCase)
                std::printf("%-22s %8d %10.1f %10s %10s\n", label.c_str(), found, t * 1e3, "-",
                            "-");
            else
                std::printf("%-22s %8d %10.1f %10.1f %10lld\n", label.c_str(), found, t * 1e3,
                            Median(peer) * 1e3, grepped);
        }
    }

    // One keystroke of quick find: the whole list is deselected and scanned
    // up to the first match; a text that begins no name scans every contact.
    const std::vector<std::pair<const char*, std::string>> prefixes = {
        {"first letter", std::string(1, list.At(count / 2).Name[0])},
        {"late name", list.At(count - 3).Name},
        {"no name", "Qqxz"}};
    for (const auto& [what, text] : prefixes) {
        std::vector<double> ours;
        int at = -1;
        for (int run = 0; run < Runs; ++run) {
            list.SelectAll(true); // the worst case for the deselection
            ours.push_back(Seconds([&] { at = QuickFind(list, text, QuickFindField::Name); }));
        }
        const double t = Median(ours);
        met = met && t < Target;
        const std::string label = std::string("quick find ") + what;
        std::printf("%-22s %8d %10.1f\n", label.c_str(), at, t * 1e3);
    }
    std::printf("target: each within %.0f ms: %s\n", Target * 1e3, met ? "ok" : "MISSED");
    return 0;
}
