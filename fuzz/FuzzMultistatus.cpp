// The reader of a WebDAV server's multistatus answers: any bytes are read or
// refused with std::invalid_argument, never more, and every resource it
// reads names itself.
#include "FuzzInput.h"
#include "sync/DavMultistatus.h"

#include <stdexcept>

using namespace karvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DavMultistatus result;
    try {
        result = ParseMultistatus(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const std::invalid_argument&) {
        return 0;
    }
    for (const DavResponse& response : result.responses)
        if (response.hrefs.isEmpty())
            fuzz::Fail("a resource without an href was read");
    return 0;
}
