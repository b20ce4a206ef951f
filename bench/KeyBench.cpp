// The sort keys of generated names on one thread: ICU's own keys next to the
// keys of the per-byte tables of the same collation, each built into one
// buffer as the sort does. The names are read once from one block of memory,
// so that the keys' own cost shows, and once from the contacts, as the sort
// reads them.
//
//   karvel_bench_keys [count] [locale]
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "mainwindow/Collation.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace karvel;
using namespace karvel::bench;

namespace {

constexpr int Runs = 5;

// Median seconds of building the keys of `names`; `bytes` gets the keys' size.
// The buffer is reused, so that the first touch of its pages is not timed.
template <typename Names>
double KeyTime(const Collation& collation, const Names& names, std::size_t& bytes)
{
    std::string buffer;
    buffer.reserve(names.size() * 48);
    buffer.resize(buffer.capacity());
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        buffer.clear();
        times.push_back(Seconds([&] {
            for (const auto& name : names)
                collation.AppendSortKey(name, buffer);
        }));
    }
    bytes = buffer.size();
    return Median(times);
}

struct NameOf
{
    const std::vector<Contact>& contacts;
    std::size_t size() const { return contacts.size(); }
    struct Iterator
    {
        std::vector<Contact>::const_iterator at;
        const std::string& operator*() const { return at->Name; }
        Iterator& operator++()
        {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    Iterator begin() const { return {contacts.begin()}; }
    Iterator end() const { return {contacts.end()}; }
};

} // namespace

int main(int argc, char** argv)
{
    const int count = argc >= 2 ? std::atoi(argv[1]) : 1000000;
    const std::string locale = argc >= 3 ? argv[2] : "en_US";
    const std::vector<Contact> contacts = GenerateContacts(count, 20240601);
    std::string block;
    for (const Contact& c : contacts)
        block += c.Name;
    std::vector<std::string_view> names;
    for (std::size_t at = 0; const Contact& c : contacts) {
        names.emplace_back(block.data() + at, c.Name.size());
        at += c.Name.size();
    }

    std::printf("sort keys of %d names, one thread, median of %d runs, collation %s\n", count, Runs,
                locale.c_str());
    std::printf("%-7s %14s %14s %10s\n", "keys", "block ms", "contacts ms", "bytes/key");
    double icuTime = 0;
    for (const Collation::Keys keys : {Collation::Keys::Icu, Collation::Keys::Fast}) {
        const Collation collation(locale, keys);
        std::size_t bytes = 0;
        const double fromBlock = KeyTime(collation, names, bytes);
        const double fromContacts = KeyTime(collation, NameOf{contacts}, bytes);
        std::printf("%-7s %14.1f %14.1f %10.1f", collation.HasByteKeys() ? "tables" : "ICU",
                    fromBlock * 1e3, fromContacts * 1e3, static_cast<double>(bytes) / count);
        if (keys == Collation::Keys::Icu)
            icuTime = fromBlock;
        else
            std::printf("   %.1fx faster from the block", icuTime / fromBlock);
        std::printf("\n");
    }
    return 0;
}
