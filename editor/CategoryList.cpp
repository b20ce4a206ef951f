/*
 * Gives category entries their text and index, with fallbacks for empty captions and out-of-range
 * numbers.
 */
#include "editor/CategoryList.h"

#include "store/Contact.h"

namespace karvel {

std::string CategoryEntryText(const std::string& caption)
{
    return caption.empty() ? std::string("(Unused)") : caption;
}

int CategoryEntryIndex(int category)
{
    return category >= 0 && category < CategoryCount ? category : -1;
}

} // namespace karvel
