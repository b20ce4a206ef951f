// Telling a Linux text file from a Windows one by its bytes.
#include "store/TextForm.h"

#include <gtest/gtest.h>

#include <string>

using namespace karvel;

namespace {

// Feeds the bytes in pieces of the given size, the last one shorter if need be. Empty input feeds
// nothing, so Result then tells what an untouched scanner answers.
TextForm FormOf(const std::string& bytes, std::size_t piece)
{
    TextFormScanner scanner;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        scanner.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    return scanner.Result();
}

} // namespace

TEST(TextForm, TheSameFormHoweverTheBytesArePieced)
{
    // LineFeedEnds is false only for the texts with CR LF, so a text without any line end counts
    // as the Linux form. Utf8 needs a valid multi-byte character or a byte order mark: plain ASCII
    // is not enough, and one bad sequence undoes the valid ones before it, unless the mark is
    // there.
    const struct
    {
        const char* what;
        std::string bytes;
        bool lineFeedEnds, utf8, byteOrderMark;
    } cases[] = {
        {"empty", "", true, false, false},
        {"ASCII with CR LF", "Ann,Acme\r\nBob\r\n", false, false, false},
        {"UTF-8 with LF", "Zo\xC3\xAB and \xE2\x82\xAC 5 and \xF0\x9F\x98\x80\n", true, true,
         false},
        {"Windows-1252", "Zo\xEB\r\n", false, false, false},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "Ann\r\n",
         false, true, true},
        {"a byte order mark over bytes that are no UTF-8", "\xEF\xBB\xBF\xE9\n", true, true, true},
        {"valid until the last byte", "\xC3\xA9\xC3\xA9\xE9", true, false, false},
        {"cut off at the end", "\xC3\xA9\xE2\x82", true, false, false},
        {"overlong", "\xC3\xA9\xE0\x80\xA2", true, false, false},
        {"surrogate", "\xC3\xA9\xED\xA0\x80", true, false, false},
        {"long ASCII run, then UTF-8", std::string(100, 'a') + "\xC3\xA9", true, true, false},
    };
    // Pieces of one to three bytes split characters such as the three-byte \xE2\x82\xAC, so the
    // scanner has to carry its state from one Feed to the next.
    for (const auto& c : cases) {
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
            const TextForm form = FormOf(c.bytes, piece);
            EXPECT_EQ(form.LineFeedEnds, c.lineFeedEnds) << c.what << " " << piece;
            EXPECT_EQ(form.Utf8, c.utf8) << c.what << " " << piece;
            EXPECT_EQ(form.ByteOrderMark, c.byteOrderMark) << c.what << " " << piece;
        }
    }
}

TEST(TextForm, DecidedOnceACarriageReturnAndAWindowsByteWereSeen)
{
    TextFormScanner scanner;
    scanner.Feed("Ann\r\n", 5);
    EXPECT_FALSE(scanner.Decided()); // a UTF-8 letter could still follow
    // The blank matters: \xEB alone could begin a three-byte UTF-8 character, and only a next byte
    // that cannot continue it rules UTF-8 out.
    scanner.Feed("Zo\xEB ", 4);
    EXPECT_TRUE(scanner.Decided());
}
