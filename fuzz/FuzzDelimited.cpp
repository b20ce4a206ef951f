// The delimited text reader with both separators, and the round trip of
// what it read through an export.
#include "FuzzInput.h"
#include "store/Delimited.h"
#include "store/FileError.h"

using namespace karvel;

namespace {

// Line ends and Ctrl+Z inside a value cannot come back from a text file.
bool Exportable(const ContactList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const Contact& c = list.At(i);
        for (const std::string* v :
             {&c.Name, &c.Company, &c.Address, &c.Phone, &c.Fax, &c.EMail, &c.Notes})
            if (v->find_first_of("\r\x1A") != std::string::npos)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& in = fuzz::WriteScratchFile(data, size, 0);
    const std::string& out = fuzz::WriteScratchFile(data, 0, 1);
    NoStatusLine status;
    for (char separator : {',', '\t'}) {
        ContactList list;
        DelimitedImport result;
        try {
            result = ImportDelimitedFile(list, in, separator, status);
        } catch (const FileError&) {
        }
        // Each contact comes from one non-empty line, so no value can be
        // longer than the input.
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i).Name.size() > size || list.At(i).Notes.size() > size)
                fuzz::Fail("a value longer than its input");
        if (result.Contacts != list.Count() || result.ContactsWithReplacements > list.Count() ||
            result.LongContacts > list.Count() ||
            result.ReplacedCharacters < result.ContactsWithReplacements)
            fuzz::Fail("counts that do not fit the contacts");

        // An export gives back what it wrote, unless its Windows-1252 bytes
        // happen to read as UTF-8.
        if (Exportable(list)) {
            ExportDelimitedFile(list, out, separator, status);
            ContactList back;
            const DelimitedImport again = ImportDelimitedFile(back, out, separator, status);
            if (!again.Form.Utf8) {
                if (back.Count() != list.Count())
                    fuzz::Fail("the round trip changed the number of contacts");
                for (int i = 0; i < list.Count(); ++i)
                    if (!(back.At(i) == list.At(i)))
                        fuzz::Fail("the round trip changed a contact");
            }
        }

        auto values = SplitDelimitedLine(
            std::string_view(reinterpret_cast<const char*>(data), size), separator);
        std::size_t total = 0;
        for (const auto& v : values)
            total += v.size();
        if (total > size)
            fuzz::Fail("split values longer than the line");
    }
    return 0;
}
