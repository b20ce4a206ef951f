#pragma once
// Reads vCards (versions 2.1, 3.0 and 4.0) into their properties: lines
// unfolded, quoted-printable and the character set undone, so that every
// value is UTF-8 text with its backslash escapes still in place. What a
// property means is left to the mapping (store/VCardMapping.h).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {

struct VCardParameter
{
    std::string Name;                // in capitals: "TYPE", "PREF", "CHARSET"
    std::vector<std::string> Values; // as written, one per comma-separated item
};

struct VCardProperty
{
    std::string Group; // "item1" of "item1.TEL", as written
    std::string Name;  // in capitals: "TEL"
    std::vector<VCardParameter> Parameters;
    // UTF-8 with the escapes \, \; \\ \n still in place; a base64 value
    // stays as its base64 text.
    std::string Value;

    // The first parameter of that name (in capitals), or null.
    const VCardParameter* Parameter(std::string_view name) const;
    // Whether a TYPE parameter (or a bare 2.1 type word) names the type;
    // letters a-z compared without regard to case.
    bool HasType(std::string_view type) const;
    // How strongly the property is preferred, 1 most: PREF=n gives n, the
    // type PREF gives 1; a property not marked at all gives NotPreferred.
    int Preference() const;
    static constexpr int NotPreferred = 1000;
};

struct VCard
{
    std::string Version; // the VERSION value, such as "3.0"; empty when missing
    std::vector<VCardProperty> Properties;

    // The first property of that name (in capitals), or null.
    const VCardProperty* First(std::string_view name) const;
};

// Reads vCards from bytes handed over in pieces of any size, and hands each
// complete card to `onCard`, which may take the card's properties or swap
// the card for another: what it leaves there is cleared and reused. A card
// cut off at the end of the input is handed over by Finish; a card whose END
// is missing ends where the next BEGIN:VCARD stands. Cards nested in a 2.1
// AGENT property (a BEGIN:VCARD right after it) are skipped, and so is
// everything outside BEGIN:VCARD ... END:VCARD.
class VCardReader
{
public:
    using CardHandler = std::function<void(VCard&)>;
    // Says whether a property of that name (in capitals) is wanted; the rest
    // are skipped without being decoded. Null keeps every property.
    using PropertyFilter = std::function<bool(std::string_view name)>;

    explicit VCardReader(CardHandler onCard, PropertyFilter wanted = nullptr);

    void Feed(const char* data, std::size_t size);
    void Finish();

    // Whether a BEGIN:VCARD has been seen.
    bool SawCard() const { return cards_ > 0; }
    long long Cards() const { return cards_; }

private:
    void PhysicalLine(std::string_view line);
    void StartLogicalLine(std::string_view line);
    void AppendToLine(std::string_view piece);
    void EndLogicalLine();
    void Property(std::string_view line);
    void EmitCard();
    VCardProperty& NewProperty(); // appended to the card, empty
    void DropLastProperty();
    bool LineIsQuotedPrintable() const;

    CardHandler onCard_;
    PropertyFilter wanted_;

    std::string partial_; // a physical line not yet ended by the input
    bool afterCarriageReturn_ = false;

    // The logical line being put together from its physical lines.
    std::string line_;
    bool haveLine_ = false;
    bool skipLine_ = false;   // an unwanted property: only its header is kept
    bool headerDone_ = false; // the colon that starts the value has been seen
    bool endsWithSoftBreak_ = false;

    VCard card_;
    std::vector<VCardProperty> spare_; // of earlier cards, to be used again
    int depth_ = 0;                    // 0 outside a card, 1 in a card, more in nested cards
    bool afterAgent_ = false;          // the last property of the card was AGENT
    long long cards_ = 0;
};

// Every card of a text, in order; the text need not end with a line break.
std::vector<VCard> ParseVCards(std::string_view text);

// The components of a structured value (N, ADR, ORG), split at the
// semicolons that are not escaped, each split into its values at the commas
// that are not escaped (or kept whole when splitCommas is off), and every
// value unescaped.
std::vector<std::vector<std::string>> VCardComponents(std::string_view value, bool splitCommas);
// Component `index` of a structured value alone: its values unescaped and
// joined by one space, the empty ones left out (with splitCommas off, the
// component whole).
std::string VCardComponent(std::string_view value, std::size_t index, bool splitCommas);
// The values of a list (CATEGORIES), split at unescaped commas, unescaped.
std::vector<std::string> VCardListValues(std::string_view value);
// A text value unescaped: \n and \N give a line feed, \, \; \\ their
// character; any other backslash is kept as it stands.
std::string UnescapeVCardText(std::string_view value);

} // namespace karvel
