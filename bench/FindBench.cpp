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
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 5;
constexpr double Target = 0.1; // seconds

// grep -c -i text file, no shell involved, in the C locale (bytes, only a to z
// folded, as our find does); returns its count or -1.
long long GrepCount(const std::string& text, const std::string& file, const std::string& output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.emplace_back(*e);
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string args[] = {"grep", "-c", "-i", "-F", "-e", text, file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    std::FILE* f = std::fopen(output.c_str(), "r");
    long long n = -1;
    if (f) {
        if (std::fscanf(f, "%lld", &n) != 1)
            n = -1;
        std::fclose(f);
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc >= 2 ? std::atoi(argv[1]) : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/karvel-find-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string csv = folder + "/export.csv";
    const std::string out = folder + "/grep.txt";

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
    std::filesystem::remove_all(folder);
    std::printf("target: each within %.0f ms: %s\n", Target * 1e3, met ? "ok" : "MISSED");
    return 0;
}
