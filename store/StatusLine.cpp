/*
 * Makes the count texts for the status line, either from a number or by adding one to the digits
 * in place.
 */
#include "store/StatusLine.h"

namespace karvel {

std::string ObjectCountText(long long count)
{
    return std::to_string(count) + " object(s)";
}

const std::string& ObjectCounter::Next()
{
    ++count_;
    std::size_t k = digits_;
    while (k > 0) {
        char& d = text_[k - 1];
        if (d != '9') {
            ++d;
            return text_;
        }
        d = '0';
        --k;
    }
    // Only nines were left: 99 has become 00 and gains a leading 1.
    text_.insert(text_.begin(), '1');
    ++digits_;
    return text_;
}

} // namespace karvel
