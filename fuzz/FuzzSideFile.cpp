// The side file reader: any bytes are read or refused with SideFileError,
// never more; and what it reads is written back to the same content and
// joined to a phone book without two contacts sharing one record, every
// record accounted for. The check at the end of the file is made right for
// half the inputs, so that the reader's fields, not only its check, meet the
// fuzzer.
#include "FuzzInput.h"
#include "sync/SideFile.h"

#include <set>
#include <sodium.h>

using namespace karvel;

namespace {

void Exercise(std::string_view bytes)
{
    SideFileContent content;
    try {
        content = DecodeSideFile(bytes);
    } catch (const SideFileError&) {
        return;
    }
    const SideFileContent again = DecodeSideFile(EncodeSideFile(content));
    if (again.records != content.records || again.addressBookUrl != content.addressBookUrl ||
        again.syncToken != content.syncToken || again.phonebook.Size != content.phonebook.Size)
        fuzz::Fail("side file round trip");

    ContactList list;
    for (const char* name : {"Doe John", "Roe Jane", "Doe John"}) {
        Contact c;
        c.Name = name;
        list.Add(c);
    }
    bool byContent = false;
    int unmatched = 0;
    const SyncState state = AttachSideFile(list, content, content.phonebook, byContent, unmatched);
    // Every record is joined, kept as a deletion here, or dropped and counted
    // as one that found no contact; none goes unaccounted.
    if (state.records.size() + static_cast<std::size_t>(unmatched) != content.records.size())
        fuzz::Fail("a record was lost");
    std::set<std::uint32_t> keys;
    for (int i = 0; i < list.Count(); ++i) {
        const std::uint32_t key = list.SyncKey(i);
        if (key == 0)
            continue;
        if (!keys.insert(key).second || !state.records.count(key))
            fuzz::Fail("two contacts share a record, or a key has none");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    Exercise(raw);
    if (size > 32) {
        std::string fixed(raw);
        crypto_generichash(reinterpret_cast<unsigned char*>(fixed.data() + size - 32), 32,
                           reinterpret_cast<const unsigned char*>(fixed.data()), size - 32, nullptr,
                           0);
        Exercise(fixed);
    }
    return 0;
}
