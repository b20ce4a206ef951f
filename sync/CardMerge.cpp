/*
 * Reads a contact out of a vCard and merges a contact's changes back into the server's card.
 * CardForUpload turns the server's card into a base contact and compares it with the local one
 * field by field. Where they differ, a Replace function carries the value from a freshly generated
 * property list into the server's list, which otherwise keeps its properties and their order. The
 * UID is set last, and WriteCard puts the list back into text.
 */
#include "sync/CardMerge.h"

#include "store/AnsiText.h"
#include "store/CharacterSets.h"
#include "store/VCardMapping.h"
#include "store/VCardReader.h"
#include "store/VCardWriter.h"
#include "sync/SyncState.h"

#include <algorithm>
#include <sodium.h>
#include <string_view>

namespace karvel {

using namespace std::literals;
namespace {

// Compares without regard to ASCII case, byte by byte. The casts keep bytes above 0x7F from
// becoming negative where char is signed.
bool EqualsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiUpper(static_cast<unsigned char>(a[i])) !=
            FoldAsciiUpper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips spaces and tabs but not line breaks. The result is a view into the caller's text and must
// not outlive it.
std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A UTF-8 text as a card's text value: backslash, comma, semicolon and line
// breaks escaped.
std::string EscapeUtf8Text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // CR LF counts as one break: the second character is skipped, so the pair gives a
            // single \n escape, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The property the mapping reads a field from: the most preferred of that
// name that fits, the first among equals. -1 when there is none.
template <class Fits>
int PreferredIndex(const std::vector<VCardProperty>& properties, std::string_view name, Fits&& fits)
{
    int best = -1;
    int bestRank = 0;
    for (std::size_t k = 0; k < properties.size(); ++k) {
        const VCardProperty& p = properties[k];
        if (p.Name != name || !fits(p))
            continue;
        const int rank = p.Preference();
        // A lower rank is preferred, and the strict comparison keeps the earlier of two equals:
        // ranks 2, 1, 1 give index 1.
        if (best < 0 || rank < bestRank) {
            best = static_cast<int>(k);
            bestRank = rank;
        }
    }
    return best;
}

bool AnyProperty(const VCardProperty&)
{
    return true;
}

// The fresh property of that name (and type) among a contact's own.
const VCardProperty* FreshProperty(const std::vector<VCardProperty>& fresh, std::string_view name,
                                   std::string_view type = {})
{
    // The pointer leads into `fresh`, so that list must stay unchanged while the result is in use.
    for (const VCardProperty& p : fresh)
        if (p.Name == name && (type.empty() || p.HasType(type)))
            return &p;
    return nullptr;
}

// What a card's text no longer needs once its value is plain UTF-8 written
// by this program: the encodings and character sets of the reader's input.
void DropTransferParameters(VCardProperty& p)
{
    // ENCODING=QUOTED-PRINTABLE goes, while b or BASE64 in any case stays, since it marks binary
    // data. Parameter names are matched in capitals only.
    std::erase_if(p.Parameters, [](const VCardParameter& parameter) {
        return parameter.Name == "CHARSET"sv || parameter.Name == "VALUE"sv ||
               (parameter.Name == "ENCODING"sv && !parameter.Values.empty() &&
                !EqualsFolded(parameter.Values.front(), "b") &&
                !EqualsFolded(parameter.Values.front(), "BASE64"));
    });
}

// Replaces the value of properties[index] with that of `fresh`, keeping its
// group and parameters; removes it when fresh is null; appends fresh where
// there was none.
void ReplaceOrAdd(std::vector<VCardProperty>& properties, int index, const VCardProperty* fresh)
{
    if (index < 0) {
        if (fresh)
            properties.push_back(*fresh);
        return;
    }
    if (!fresh) {
        // Erasing shifts the properties behind it, so an index found earlier must not be used
        // again; the callers search anew for each field.
        properties.erase(properties.begin() + index);
        return;
    }
    // Only the value is taken over: a number marked TYPE=CELL stays so marked, whatever type the
    // fresh property has.
    VCardProperty& p = properties[static_cast<std::size_t>(index)];
    p.Value = fresh->Value;
    DropTransferParameters(p);
}

// The part of a structured value after its first unescaped semicolon, with
// that semicolon; empty when there is none.
std::string_view AfterFirstComponent(std::string_view value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An escaped character is stepped over, so in "A\;B;Sales" the first semicolon is passed
        // and ";Sales" is returned.
        if (value[i] == '\\') {
            ++i;
            continue;
        }
        if (value[i] == ';')
            return value.substr(i);
    }
    return {};
}

// N and FN are replaced together, so that the structured and the displayed name agree. The
// position is looked up in each round, because the round before may have removed or added a
// property.
void ReplaceName(std::vector<VCardProperty>& properties, const std::vector<VCardProperty>& fresh)
{
    for (const char* name : {"N", "FN"}) {
        const auto at = std::find_if(properties.begin(), properties.end(),
                                     [&](const VCardProperty& p) { return p.Name == name; });
        ReplaceOrAdd(properties,
                     at == properties.end() ? -1 : static_cast<int>(at - properties.begin()),
                     FreshProperty(fresh, name));
    }
}

void ReplaceCompany(std::vector<VCardProperty>& properties, const std::vector<VCardProperty>& fresh)
{
    const VCardProperty* org = FreshProperty(fresh, "ORG");
    const auto at = std::find_if(properties.begin(), properties.end(),
                                 [](const VCardProperty& p) { return p.Name == "ORG"sv; });
    if (at == properties.end()) {
        if (org)
            properties.push_back(*org);
        return;
    }
    // The company is the organisation's first part; its units stay.
    const std::string units(AfterFirstComponent(at->Value));
    if (!org && units.empty()) {
        properties.erase(at);
        return;
    }
    // "Old;Sales" with a fresh "New" becomes "New;Sales"; without a fresh company it becomes
    // ";Sales", which leaves the unit in its place. `units` is a copy because the view it was made
    // from points into the value overwritten here.
    at->Value = (org ? org->Value : std::string()) + units;
    DropTransferParameters(*at);
}

void ReplaceNotes(std::vector<VCardProperty>& properties, const std::vector<VCardProperty>& fresh)
{
    // The phone book joins every note into one; it writes back one.
    const auto first = std::find_if(properties.begin(), properties.end(),
                                    [](const VCardProperty& p) { return p.Name == "NOTE"sv; });
    // The position is taken before the notes are erased. Nothing in front of the first note goes,
    // so it still holds afterwards and the new note lands where the first one stood, or at the end
    // when there was none.
    const std::size_t at = static_cast<std::size_t>(first - properties.begin());
    std::erase_if(properties, [](const VCardProperty& p) { return p.Name == "NOTE"sv; });
    if (const VCardProperty* note = FreshProperty(fresh, "NOTE"))
        properties.insert(properties.begin() +
                              static_cast<std::ptrdiff_t>(std::min(at, properties.size())),
                          *note);
}

// The card's value is converted from UTF-8 first, since the category names are in the ANSI
// character set. An empty value is never a match; otherwise it would equal a category whose name
// is empty.
bool NamesCategory(std::string_view utf8, const std::array<std::string, 15>& categoryNames)
{
    bool ignored = false;
    const std::string name = Utf8ToAnsi(TrimmedView(utf8), ignored);
    if (name.empty())
        return false;
    return std::any_of(categoryNames.begin(), categoryNames.end(),
                       [&](const std::string& c) { return EqualsFolded(name, c); });
}

void ReplaceCategory(std::vector<VCardProperty>& properties, const Contact& contact,
                     const std::array<std::string, 15>& categoryNames)
{
    // The phone book knows one category among its own fifteen; the card's
    // other groups (those of a phone, say) stay.
    std::vector<std::string> values;
    // A category out of range or without a name adds no value, so the card then loses the phone
    // book's category and keeps its other groups.
    if (contact.Category >= 0 && contact.Category < CategoryCount &&
        !categoryNames[static_cast<std::size_t>(contact.Category)].empty())
        values.push_back(
            EscapeVCardText(categoryNames[static_cast<std::size_t>(contact.Category)]));
    std::size_t at = properties.size();
    VCardProperty kept;
    for (std::size_t k = 0; k < properties.size(); ++k) {
        const VCardProperty& p = properties[k];
        if (p.Name != "CATEGORIES"sv)
            continue;
        // `at` equal to the size means that no CATEGORIES has been met yet. The first one lends
        // its group, parameters and position to the single property that replaces them all.
        if (at == properties.size()) {
            at = k;
            kept = p;
        }
        // With "Friends" and "Family" among the names, a card's "Friends,Mobile" and a contact in
        // Family give "Family,Mobile": the old category is dropped, the foreign group kept and
        // escaped again.
        for (const std::string& value : VCardListValues(p.Value))
            if (!NamesCategory(value, categoryNames))
                values.push_back(EscapeUtf8Text(value));
    }
    std::erase_if(properties, [](const VCardProperty& p) { return p.Name == "CATEGORIES"sv; });
    if (values.empty())
        return;
    // Needed when the card had no CATEGORIES, as `kept` is then still blank.
    kept.Name = "CATEGORIES";
    DropTransferParameters(kept);
    kept.Value.clear();
    // The values are escaped already, so the commas added here are the only ones that separate.
    for (const std::string& value : values) {
        if (!kept.Value.empty())
            kept.Value += ',';
        kept.Value += value;
    }
    properties.insert(properties.begin() +
                          static_cast<std::ptrdiff_t>(std::min(at, properties.size())),
                      std::move(kept));
}

void SetUid(std::vector<VCardProperty>& properties, const std::string& uid)
{
    const auto at = std::find_if(properties.begin(), properties.end(),
                                 [](const VCardProperty& p) { return p.Name == "UID"sv; });
    if (at != properties.end()) {
        at->Value = uid;
        // Parameters described the old value; a VALUE=uri, for instance, need not fit the new one.
        at->Parameters.clear();
        return;
    }
    VCardProperty p;
    p.Name = "UID";
    p.Value = uid;
    properties.push_back(std::move(p));
}

// VERSION comes straight after BEGIN, where vCard 4.0 demands it, and is passed apart from the
// properties.
std::string WriteCard(const std::string& version, const std::vector<VCardProperty>& properties)
{
    std::string out = "BEGIN:VCARD\r\nVERSION:" + version + "\r\n";
    for (const VCardProperty& p : properties)
        AppendVCardLine(out, p);
    out += "END:VCARD\r\n";
    return out;
}

// A number without any type counts as a phone. One marked both VOICE and FAX is a fax alone, so
// the two tests never pick the same property.
const auto IsPhone = [](const VCardProperty& p) {
    return !p.HasType("FAX") && !p.HasType("PAGER");
};
const auto IsFax = [](const VCardProperty& p) { return p.HasType("FAX"); };

} // namespace

std::optional<Contact> ContactOfCard(const std::string& card,
                                     const std::array<std::string, 15>& categoryNames)
{
    const std::vector<VCard> cards = ParseVCards(card);
    if (cards.empty())
        return std::nullopt;
    bool replaced = false;
    // The same cut that CardForUpload applies to both sides of its comparison.
    return KeptContact(ContactFromVCard(cards.front(), categoryNames, replaced));
}

std::string UidOfCard(const std::string& card)
{
    const std::vector<VCard> cards = ParseVCards(card);
    if (cards.empty())
        return {};
    const VCardProperty* uid = cards.front().First("UID");
    return uid ? std::string(TrimmedView(uid->Value)) : std::string();
}

std::string NewCardUid()
{
    // Once, before any thread draws from it.
    static const int ready = sodium_init();
    (void)ready;
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version and variant bits of a version 4 UUID: a byte 6 of 0x3C becomes 0x4C, a byte
    // 8 of 0xFF becomes 0xBF. The other 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string uid;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uid += '-';
        uid += Hex[b[i] >> 4];
        uid += Hex[b[i] & 0x0F];
    }
    return uid;
}

std::string CardForUpload(const std::string& serverCard, const Contact& contact,
                          const std::string& uid, const std::array<std::string, 15>& categoryNames)
{
    // Both sides of the comparison go through KeptContact. Without it, a text too long for its
    // field would differ from the card's cut one and be taken for a change.
    const Contact local = KeptContact(contact);
    std::vector<VCardProperty> fresh = VCardPropertiesOf(local, categoryNames);
    std::vector<VCard> cards;
    if (!serverCard.empty())
        cards = ParseVCards(serverCard);
    if (cards.empty()) {
        SetUid(fresh, uid);
        return WriteCard("3.0", fresh);
    }

    VCard& card = cards.front();
    bool replaced = false;
    // What the phone book would read from this card. A server text longer than its field is cut
    // here too, so if the user left it alone it compares equal and the full text stays on the
    // server. It must be read before the properties are altered below.
    const Contact base = KeptContact(ContactFromVCard(card, categoryNames, replaced));
    std::vector<VCardProperty>& properties = card.Properties;
    // A 2.1 card becomes 3.0: the reader has undone its encodings already.
    std::string version = card.Version;
    if (version != "3.0" && version != "4.0") {
        version = "3.0";
        for (VCardProperty& p : properties) {
            DropTransferParameters(p);
            // The ENCODING parameters still left mark binary data, which version 3.0 writes as "b"
            // where 2.1 has BASE64.
            for (VCardParameter& parameter : p.Parameters)
                if (parameter.Name == "ENCODING"sv)
                    parameter.Values = {"b"};
        }
    }

    if (local.Name != base.Name)
        ReplaceName(properties, fresh);
    if (local.Company != base.Company)
        ReplaceCompany(properties, fresh);
    // Replaces just the preferred number that is neither fax nor pager; the card's further numbers
    // stay. VOICE is asked for because the fresh list can hold a fax under TEL as well.
    if (local.Phone != base.Phone)
        ReplaceOrAdd(properties, PreferredIndex(properties, "TEL", IsPhone),
                     FreshProperty(fresh, "TEL", "VOICE"));
    if (local.Fax != base.Fax)
        ReplaceOrAdd(properties, PreferredIndex(properties, "TEL", IsFax),
                     FreshProperty(fresh, "TEL", "FAX"));
    if (local.EMail != base.EMail)
        ReplaceOrAdd(properties, PreferredIndex(properties, "EMAIL", AnyProperty),
                     FreshProperty(fresh, "EMAIL"));
    if (local.Address != base.Address) {
        const int at = PreferredIndex(properties, "ADR", AnyProperty);
        const VCardProperty* adr = FreshProperty(fresh, "ADR");
        // A label of the old address would now be wrong.
        if (at >= 0 && adr)
            std::erase_if(properties[static_cast<std::size_t>(at)].Parameters,
                          [](const VCardParameter& p) { return p.Name == "LABEL"sv; });
        ReplaceOrAdd(properties, at, adr);
    }
    if (local.Notes != base.Notes)
        ReplaceNotes(properties, fresh);
    // Takes the contact instead of the fresh list, as the new value has to be mixed with the
    // card's other groups.
    if (local.Category != base.Category)
        ReplaceCategory(properties, local, categoryNames);
    // Done even when no field differs, so the card sent carries the caller's UID in any case.
    SetUid(properties, uid);
    return WriteCard(version, properties);
}

} // namespace karvel
