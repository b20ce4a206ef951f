// The vCard reader: a file read in windows and pieces of any size reads like
// one reader of the whole, and what the writer writes of the contacts read
// comes back unchanged.
#include "FuzzInput.h"
#include "store/FileError.h"
#include "store/VCard.h"
#include "store/VCardMapping.h"
#include "store/VCardReader.h"

#include <algorithm>
#include <vector>

using namespace karvel;

namespace {

std::array<std::string, 15> CategoryNames()
{
    std::array<std::string, 15> names;
    names[1] = "Friends";
    names[2] = "friends"; // the same name folded: the higher one wins
    names[9] = "A,B;C\\";
    return names;
}

// A field that the program itself reads in a way a card cannot say again:
// a number that is itself a tel: URI.
bool StartsWithTelScheme(const std::string& text)
{
    return text.size() >= 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'e' &&
           (text[2] | 0x20) == 'l' && text[3] == ':';
}

// A card writes every line break as \n, which reads back as a line feed.
Contact LineFeedsOnly(Contact c)
{
    for (std::string* field :
         {&c.Name, &c.Company, &c.Phone, &c.Fax, &c.EMail, &c.Address, &c.Notes}) {
        std::string text;
        for (std::size_t i = 0; i < field->size(); ++i) {
            if ((*field)[i] != '\r') {
                text += (*field)[i];
                continue;
            }
            text += '\n';
            if (i + 1 < field->size() && (*field)[i + 1] == '\n')
                ++i;
        }
        *field = text;
    }
    return c;
}

bool Import(const std::string& path, std::size_t windowBytes, std::vector<Contact>& contacts)
{
    // One list for every input, so that its threads start only once.
    static ContactList list;
    list.Clear();
    NoStatusLine status;
    try {
        ImportVCardFile(list, path, CategoryNames(), status, windowBytes);
    } catch (const NoVCardError&) {
        return false;
    }
    for (int i = 0; i < list.Count(); ++i)
        contacts.push_back(list.At(i));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& in = fuzz::WriteScratchFile(data, size, 0);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)IsVCardFile(in);

    // One reader of the whole, fed in pieces whose size the first byte picks.
    std::vector<Contact> sequential;
    const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    VCardReader reader(
        [&](VCard& card) {
            bool replaced = false;
            sequential.push_back(ContactFromVCard(card, CategoryNames(), replaced));
        },
        IsMappedVCardProperty);
    for (std::size_t at = 0; at < size; at += step)
        reader.Feed(text.data() + at, std::min(step, size - at));
    reader.Finish();

    std::vector<Contact> whole, windowed;
    const bool any = Import(in, std::size_t{1} << 24, whole);
    if (any != reader.SawCard())
        fuzz::Fail("the file import and the reader disagree on whether there is a card");
    if (whole != sequential)
        fuzz::Fail("the file import reads other contacts than one reader of the whole");
    Import(in, std::max<std::size_t>(16, size / (2 + size % 7)), windowed);
    if (windowed != whole)
        fuzz::Fail("small windows and pieces read other contacts");
    if (!any)
        return 0;

    // Export and read back: every contact returns, and every field of those
    // whose name the card can carry (an empty name is filled from the card's
    // other fields) and whose numbers are no tel: URIs.
    ContactList list;
    for (const Contact& c : whole)
        list.Add(c);
    const std::string& out = fuzz::WriteScratchFile(nullptr, 0, 1);
    NoStatusLine status;
    ExportVCardFile(list, out, CategoryNames(), status);
    std::vector<Contact> back;
    Import(out, std::size_t{1} << 24, back);
    if (back.size() != whole.size())
        fuzz::Fail("the export does not read back as many contacts");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Contact& c = whole[i];
        if (c.Name.empty() || StartsWithTelScheme(c.Phone) || StartsWithTelScheme(c.Fax))
            continue;
        if (back[i] != LineFeedsOnly(c))
            fuzz::Fail("a contact does not survive the round trip");
    }
    return 0;
}
