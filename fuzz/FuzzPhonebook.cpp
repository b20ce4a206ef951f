// The phone book reader in both layouts, the recognition of the layout, and
// the round trip: what the writer writes, the reader reads back identically.
#include "FuzzInput.h"
#include "store/FileError.h"
#include "store/PhonebookFile.h"

using namespace karvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& in = fuzz::WriteScratchFile(data, size, 0);
    NoStatusLine status;
    // Any bytes are recognised as one layout or the other.
    RecognisePhonebookLayout(in, true);
    for (bool version1 : {false, true}) {
        ContactList list;
        try {
            if (version1)
                ConvertPhonebook(list, in, status);
            else
                LoadPhonebook(list, in, status);
        } catch (const FileError&) {
            // a partial record: the complete ones before it stay
        }
        const int recordSize = version1 ? Version1RecordSize : RecordSize;
        if (list.Count() != static_cast<int>(size / recordSize))
            fuzz::Fail("every complete record becomes one contact");

        const std::string& out = fuzz::WriteScratchFile(nullptr, 0, 1);
        SavePhonebook(list, out, status);
        // A file this program wrote is never taken for the old layout.
        for (bool needRefresh : {false, true}) {
            const LayoutChoice written = RecognisePhonebookLayout(out, needRefresh);
            if (written.Layout != PhonebookLayout::Current || !written.Certain)
                fuzz::Fail("a written phone book is recognised as current");
        }
        ContactList again;
        LoadPhonebook(again, out, status);
        if (again.Count() != list.Count())
            fuzz::Fail("round trip keeps the count");
        for (int i = 0; i < list.Count(); ++i) {
            // The file keeps the low 8 bits of a category; a version 1 record
            // can convert to 256..263.
            Contact expected = list.At(i);
            expected.Category &= 0xFF;
            if (!(again.At(i) == expected))
                fuzz::Fail("round trip keeps every contact");
        }
    }
    return 0;
}
