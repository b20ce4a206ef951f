/*
 * Decides the line ends and the character set of a text from its bytes in one pass. Feed runs a
 * UTF-8 state machine whose state lives in the members, so a sequence, like the byte order mark,
 * may be split between calls. Result reads that state at any point, and Decided lets a caller stop
 * feeding early.
 */
#include "store/TextForm.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvel {
namespace {

// Sixteen bytes at once are ASCII when none has its top bit set.
bool AllAscii(const unsigned char* p)
{
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
#else
    std::uint64_t words[2];
    std::memcpy(words, p, sizeof words);
    return ((words[0] | words[1]) & 0x8080808080808080ull) == 0;
#endif
}

} // namespace

void TextFormScanner::Feed(const char* bytes, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    // fed_ still holds the count before this piece, so head_ fills up correctly even when the
    // first pieces are single bytes.
    for (std::size_t k = 0; fed_ + k < 3 && k < size; ++k)
        head_[fed_ + k] = p[k];
    fed_ += size;
    if (fed_ >= 3 && !byteOrderMark_ && std::memcmp(head_, Utf8ByteOrderMark.data(), 3) == 0)
        byteOrderMark_ = true;
    if (!carriageReturn_ && size > 0 && std::memchr(p, '\r', size))
        carriageReturn_ = true;

    while (validUtf8_ && p < end) {
        if (pending_ == 0) {
            // The skip is taken only between sequences; inside one, an ASCII byte is an error and
            // must reach the range check.
            while (end - p >= 16 && AllAscii(p))
                p += 16;
            if (p == end)
                break;
            const unsigned char lead = *p++;
            if (lead < 0x80)
                continue;
            multiByte_ = true;
            // The usual range of a continuation byte; some leads narrow it for the byte right
            // after them. E0 80 fails because 80 is below A0.
            low_ = 0x80;
            high_ = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF) {
                pending_ = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                pending_ = 2;
                if (lead == 0xE0)
                    low_ = 0xA0; // shorter forms are overlong
                else if (lead == 0xED)
                    high_ = 0x9F; // the surrogates are no characters
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                pending_ = 3;
                if (lead == 0xF0)
                    low_ = 0x90;
                else if (lead == 0xF4)
                    high_ = 0x8F; // nothing past U+10FFFF
            } else {
                validUtf8_ = false;
            }
            continue;
        }
        const unsigned char next = *p++;
        if (next < low_ || next > high_) {
            validUtf8_ = false;
            break;
        }
        --pending_;
        // Only the first continuation byte has a narrowed range.
        low_ = 0x80;
        high_ = 0xBF;
    }
}

bool TextFormScanner::Decided() const
{
    // A CR settles the line ends for good. The mark makes the text UTF-8 whatever follows, and
    // without it an invalid sequence rules UTF-8 out.
    return carriageReturn_ && (byteOrderMark_ || !validUtf8_);
}

TextForm TextFormScanner::Result() const
{
    TextForm form;
    form.LineFeedEnds = !carriageReturn_;
    form.ByteOrderMark = byteOrderMark_;
    // A sequence cut off by the end of the file makes it no UTF-8 file.
    form.Utf8 = byteOrderMark_ || (validUtf8_ && pending_ == 0 && multiByte_);
    return form;
}

} // namespace karvel
