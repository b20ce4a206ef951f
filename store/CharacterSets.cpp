/*
 * Turns bytes of a named character set into UTF-8, and UTF-8 into code page bytes. ToUtf8 picks a
 * decoder by the name: Latin-1 and the code page are mapped here, and unfamiliar names go to ICU.
 * Where the name settles nothing or ICU fails, the bytes themselves decide between UTF-8 and the
 * code page. Utf8ToAnsi goes the other way, joining letters with their separate accents before it
 * maps each character.
 */
#include "store/CharacterSets.h"

#include "store/AnsiText.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace karvel {
namespace {

// Utf8OrAnsi means that the content decides, not the name. Latin1 and Ansi are kept apart because
// they differ in 0x80..0x9F: byte 0x80 is U+0080 in the first and the euro sign in the second.
enum class Charset { Utf8OrAnsi, Latin1, Ansi, Other };

// Names compared the way character set names are meant: without regard to
// case, hyphens, underscores or spaces ("iso_8859-1" is "ISO-8859-1").
Charset Classify(std::string_view name)
{
    if (name.empty())
        return Charset::Utf8OrAnsi;
    std::string key;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ')
            continue;
        key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // A name made only of separators, such as "--", leaves an empty key and counts as no name.
    if (key.empty() || key == "UTF8" || key == "USASCII" || key == "ASCII")
        return Charset::Utf8OrAnsi;
    if (key == "ISO88591" || key == "LATIN1" || key == "L1")
        return Charset::Latin1;
    if (key == "WINDOWS1252" || key == "CP1252")
        return Charset::Ansi;
    return Charset::Other;
}

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at p and its character, or
// 0 when none starts there.
int DecodeOne(const unsigned char* p, const unsigned char* end, char32_t& c)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int extra;
    // The smallest character that needs this length. It exposes overlong forms: E0 80 80 decodes
    // to 0, which is below 0x800.
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The sequence needs extra + 1 bytes, so E2 82 at the end of the text (two bytes left, extra
    // 2) is refused before p[2] is read.
    if (end - p <= extra)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return extra + 1;
}

std::string AnsiBytesToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes)
        AppendUtf8(out, AnsiToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Through an ICU converter; false when ICU does not know the name.
bool ConvertWithIcu(std::string_view bytes, std::string_view charset, std::string& out)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU wants a terminated string, which a string_view does not promise.
    const std::string name(charset);
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(name.c_str(), &status),
                                                                 ucnv_close);
    if (U_FAILURE(status) || !converter)
        return false;
    // Room for two UTF-16 units per byte and the terminator. Should a converter yield more, ICU
    // reports an overflow as a failure and the caller falls back to its own guess.
    std::vector<UChar> wide(bytes.size() * 2 + 1);
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return false;
    // One UTF-16 unit takes at most three bytes of UTF-8, and a surrogate pair takes four for its
    // two units, so this holds any result. From here on `out` is overwritten even if the call
    // fails; ToUtf8 then assigns it anew.
    out.assign(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, wide.data(), length,
                       0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    out.resize(static_cast<std::size_t>(written));
    return true;
}

// Each character to its code page byte, '?' where there is none.
std::string ToAnsi(std::string_view utf8, bool& replaced)
{
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char>(*p++);
            continue;
        }
        char32_t c = 0;
        const int length = DecodeOne(p, end, c);
        const int byte = length > 0 ? UnicodeToAnsi(c) : -1;
        // After a malformed sequence only one byte is skipped, so E2 82 at the end gives two '?'.
        // The Utf8ToAnsi of AnsiText.cpp gives one for the same bytes.
        p += length > 0 ? length : 1;
        if (byte < 0) {
            out += '?';
            // Set but never cleared, so the caller must start it at false; it can then gather the
            // result of several texts.
            replaced = true;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Whether the text holds a character from U+0300 on: every character before
// it is already composed and composes with nothing, so such text is left
// as it is without asking ICU.
bool MayNeedComposing(std::string_view utf8)
{
    // 0xCC is the lead byte of U+0300, and later characters have leads no smaller. Continuation
    // bytes end at 0xBF and cannot trigger this.
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0xCC)
            return true;
    return false;
}

} // namespace

bool IsUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t c = 0;
        const int length = DecodeOne(p, end, c);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

std::string ToUtf8(std::string_view bytes, std::string_view charset)
{
    std::string out;
    ToUtf8(bytes, charset, out);
    return out;
}

void ToUtf8(std::string_view bytes, std::string_view charset, std::string& out)
{
    if (IsAscii(bytes)) {
        out.assign(bytes);
        return;
    }
    switch (Classify(charset)) {
    case Charset::Latin1:
        out = Latin1ToUtf8(bytes);
        return;
    case Charset::Ansi:
        out = AnsiBytesToUtf8(bytes);
        return;
    case Charset::Other:
        if (ConvertWithIcu(bytes, charset, out))
            return;
        break;
    case Charset::Utf8OrAnsi:
        break;
    }
    // UTF-8 must be tried first, because the code page accepts any bytes. C3 A9 is valid and stays
    // é; a lone E9 is not valid UTF-8 and becomes é through the code page.
    if (IsUtf8(bytes))
        out.assign(bytes);
    else
        out = AnsiBytesToUtf8(bytes);
}

std::string Utf8ToAnsi(std::string_view utf8, bool& replaced)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    // Malformed text skips the composing, and ToAnsi marks its bad bytes.
    if (MayNeedComposing(utf8) && IsUtf8(utf8)) {
        // Decomposed text (as some systems write it) would otherwise lose
        // every accent to a '?'.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        const icu::StringPiece piece(utf8.data(), static_cast<int32_t>(utf8.size()));
        // The status is tested before nfc is used and again after the check, which can itself
        // fail. Text already composed is not copied.
        if (U_SUCCESS(status) && !nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) {
            std::string composed;
            icu::StringByteSink<std::string> sink(&composed);
            // For example, e followed by U+0301 (65 CC 81) becomes é (C3 A9), which ToAnsi maps to
            // 0xE9; uncomposed it would give "e?".
            nfc->normalizeUTF8(0, piece, sink, nullptr, status);
            if (U_SUCCESS(status))
                return ToAnsi(composed, replaced);
        }
    }
    // Also reached when ICU fails: the text is then converted as it stands.
    return ToAnsi(utf8, replaced);
}

} // namespace karvel
