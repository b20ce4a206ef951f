#include "store/StatusLine.h"

namespace karvel {

std::string ObjectCountText(long long count)
{
    return std::to_string(count) + " object(s)";
}

} // namespace karvel
