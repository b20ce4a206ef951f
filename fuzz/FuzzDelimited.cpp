// The delimited text reader with both separators.
#include "FuzzInput.h"
#include "store/Delimited.h"
#include "store/FileError.h"

using namespace karvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& in = fuzz::WriteScratchFile(data, size, 0);
    NoStatusLine status;
    for (char separator : {',', '\t'}) {
        ContactList list;
        try {
            ImportDelimitedFile(list, in, separator, status);
        } catch (const FileError&) {
        }
        // Each contact comes from one non-empty line, so no value can be
        // longer than the input.
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i).Name.size() > size || list.At(i).Notes.size() > size)
                fuzz::Fail("a value longer than its input");
        auto values = SplitDelimitedLine(
            std::string_view(reinterpret_cast<const char*>(data), size), separator);
        std::size_t total = 0;
        for (const auto& v : values)
            total += v.size();
        if (total > size)
            fuzz::Fail("split values longer than the line");
    }
    return 0;
}
