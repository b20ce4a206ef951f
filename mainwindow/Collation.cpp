/*
 * Orders Windows-1252 texts by ICU's rules for a locale, with hyphens and apostrophes made
 * ignorable. The constructor builds one tailored collator and, for fast keys, derives byte tables
 * from it. Comparing goes through the collator, while sort keys come from the tables when they
 * exist and from ICU otherwise, so both sources must express the same order. Text handed to ICU is
 * first widened to UTF-16 through a shared table.
 */
#include "mainwindow/Collation.h"

#include "mainwindow/ByteCollation.h"
#include "store/AnsiText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace karvel {
namespace {

// Hyphen-minus, apostrophe and the typographic apostrophe become completely
// ignorable on top of the locale's own rules.
constexpr char16_t IgnorableRules[] = u"&[last tertiary ignorable]='-'=\\'=\u2019";

// Every Windows-1252 byte is one UTF-16 unit.
const std::array<char16_t, 256>& UnitTable()
{
    // Built on the first call and only read afterwards; the language makes this initialization
    // safe across threads.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<char16_t>(AnsiToUnicode(static_cast<unsigned char>(b)));
        return t;
    }();
    return table;
}

// Converts into `small` when it fits, else into `large`.
class Utf16Text
{
public:
    // One byte gives one unit, so the length is known before converting: 256 bytes still fit the
    // inline array, 257 go to the vector.
    explicit Utf16Text(std::string_view ansi)
    {
        const auto& table = UnitTable();
        char16_t* out = small_;
        if (ansi.size() > sizeof small_ / sizeof small_[0]) {
            large_.resize(ansi.size());
            out = large_.data();
        }
        for (std::size_t i = 0; i < ansi.size(); ++i)
            out[i] = table[static_cast<unsigned char>(ansi[i])];
        data_ = out;
        length_ = static_cast<int32_t>(ansi.size());
    }
    // data_ may point into this object's own small_, so a memberwise copy would keep pointing at
    // the source's buffer.
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;

    const char16_t* Data() const { return data_; }
    int32_t Length() const { return length_; }

private:
    char16_t small_[256];
    std::vector<char16_t> large_;
    const char16_t* data_ = nullptr;
    int32_t length_ = 0;
};

// "de_DE.UTF-8@euro" -> "de_DE"; "", "C" and "POSIX" -> "" (root).
std::string IcuLocaleName(const std::string& name)
{
    // With neither mark present, find_first_of gives npos and the whole name is kept. "C.UTF-8" is
    // cut to "C" and so ends up as the root too.
    const std::string_view base = std::string_view(name).substr(0, name.find_first_of(".@"));
    if (base == "C" || base == "POSIX")
        return {};
    return std::string(base);
}

} // namespace

// Keeps ICU types out of the header. The destructor and the copy and move members are defined in
// this file because they need Impl complete.
struct Collation::Impl
{
    std::unique_ptr<icu::Collator> collator;
    // Shared by every copy: the tables never change once made.
    std::shared_ptr<const ByteCollation> bytes;
};

Collation::Collation() : Collation(LocaleFromEnvironment()) {}

Collation::Collation(const std::string& locale, Keys keys) : impl_(std::make_unique<Impl>())
{
    const std::string icuName = IcuLocaleName(locale);
    const icu::Locale icuLocale =
        icuName.empty() ? icu::Locale::getRoot() : icu::Locale::createFromName(icuName.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> base(icu::Collator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !base)
        throw std::runtime_error("The collation for " + locale + " is not available");
    // The valid locale is the one ICU has data for, so it can be less specific than the name asked
    // for.
    if (!icuName.empty())
        localeName_ = base->getLocale(ULOC_VALID_LOCALE, status).getName();
    if (localeName_.empty())
        localeName_ = "root";

    // The locale's own rules come first and the ignorable ones are appended, so the latter add to
    // the locale's order instead of replacing it.
    icu::UnicodeString rules;
    if (auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(base.get()))
        rules = ruleBased->getRules();
    rules += icu::UnicodeString(IgnorableRules);
    UParseError parseError{};
    icu::UnicodeString reason;
    // ICU functions do nothing when handed a failed status, so an error left by getLocale must not
    // reach the constructor below.
    status = U_ZERO_ERROR;
    auto tailored = std::make_unique<icu::RuleBasedCollator>(rules, parseError, reason, status);
    if (U_FAILURE(status))
        throw std::runtime_error("The collation for " + locale + " cannot be tailored");
    // A word sort: punctuation and blanks keep their weight, case is the
    // third level with lower case first.
    tailored->setStrength(icu::Collator::TERTIARY);
    // One check after the three calls is enough, since a failure in one stays in status through
    // the rest.
    tailored->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
    tailored->setAttribute(UCOL_CASE_FIRST, UCOL_LOWER_FIRST, status);
    tailored->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_OFF, status);
    if (U_FAILURE(status))
        throw std::runtime_error("The collation for " + locale + " cannot be set up");
    // The tables must be made after the attributes are set, as they have to match the final order,
    // and before the move below empties tailored.
    if (keys == Keys::Fast)
        impl_->bytes = ByteCollation::Make(*tailored);
    impl_->collator = std::move(tailored);
}

Collation::~Collation() = default;

// The collator is cloned, so each copy owns its own.
Collation::Collation(const Collation& other)
    : impl_(std::make_unique<Impl>()), localeName_(other.localeName_)
{
    impl_->collator.reset(other.impl_->collator->clone());
    impl_->bytes = other.impl_->bytes;
}

Collation& Collation::operator=(const Collation& other)
{
    // The temporary is a full copy before anything here changes, so a throw while copying leaves
    // this object intact. Assigning from it picks the move assignment and does not recurse.
    if (this != &other)
        *this = Collation(other);
    return *this;
}

// A moved-from object has no Impl: it may be destroyed or assigned to, but not compared, copied or
// asked for keys.
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;

int Collation::Compare(const std::string& a, const std::string& b) const
{
    const Utf16Text ua(a), ub(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        impl_->collator->compare(ua.Data(), ua.Length(), ub.Data(), ub.Length(), status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string Collation::SortKey(const std::string& ansi) const
{
    std::string key;
    AppendSortKey(ansi, key);
    return key;
}

bool Collation::HasByteKeys() const
{
    return impl_->bytes != nullptr;
}

void Collation::AppendSortKey(std::string_view ansi, std::string& out) const
{
    // Both paths append, so what the caller already has in out stays in front of the new key.
    if (impl_->bytes) {
        impl_->bytes->AppendSortKey(ansi, out);
        return;
    }
    const Utf16Text text(ansi);
    // Most keys fit a buffer on the stack and are appended as they are; a
    // longer one is made again straight into the string.
    uint8_t buffer[512];
    // ICU returns the full length needed even when the buffer is too small, so this call also
    // measures; 0 signals an error.
    int32_t needed = impl_->collator->getSortKey(text.Data(), text.Length(), buffer,
                                                 static_cast<int32_t>(sizeof buffer));
    // `needed` counts the terminating zero byte, which the key leaves out.
    if (needed <= 1)
        return;
    if (static_cast<std::size_t>(needed) <= sizeof buffer) {
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(needed) - 1);
        return;
    }
    // For a needed length of 700, out grows by 700 bytes, ICU writes the key with its terminator,
    // and the final resize leaves 699 of them.
    const std::size_t start = out.size();
    for (;;) {
        out.resize(start + static_cast<std::size_t>(needed));
        const int32_t again = impl_->collator->getSortKey(
            text.Data(), text.Length(), reinterpret_cast<uint8_t*>(out.data() + start), needed);
        if (again > 0 && again <= needed) {
            out.resize(start + static_cast<std::size_t>(again) - 1);
            return;
        }
        // On failure out goes back to its old length, so no half-written key remains.
        if (again <= 0) {
            out.resize(start);
            return;
        }
        needed = again;
    }
}

std::string Collation::LocaleFromEnvironment()
{
    // The first variable that is set and not empty wins: an empty LC_ALL with LC_COLLATE "sv_SE"
    // gives "sv_SE", whatever LANG says.
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace karvel
