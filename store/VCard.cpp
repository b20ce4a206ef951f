#include "store/VCard.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"
#include "store/VCardMapping.h"
#include "store/VCardReader.h"
#include "store/VCardWriter.h"

#include <memory>

namespace karvel {
namespace {

// The file is read in pieces of this size.
constexpr std::size_t ReadBytes = std::size_t{4} << 20;
// Cards are put together in one block that goes to the file whenever it is full.
constexpr std::size_t BlockBytes = std::size_t{1} << 20;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

VCardImport ImportVCardFile(ContactList& list, const std::string& path,
                            const std::array<std::string, 15>& categoryNames, StatusLine& status)
{
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    VCardImport result;
    const int before = list.Count();
    try {
        ContactListUpdate bulk(list);
        VCardReader reader(
            [&](VCard& card) {
                bool replaced = false;
                list.AddWith(
                    [&](Contact& c) { c = ContactFromVCard(card, categoryNames, replaced); });
                ++result.Added;
                result.WithReplacedCharacters += replaced;
            },
            IsMappedVCardProperty);
        std::unique_ptr<char[]> buffer(new char[ReadBytes]);
        for (;;) {
            const std::size_t got = file.Read(buffer.get(), ReadBytes);
            if (got == 0)
                break;
            reader.Feed(buffer.get(), got);
        }
        reader.Finish();
        file.Close();
        if (!reader.SawCard())
            throw NoVCardError();
    } catch (...) {
        // Contacts read before a file error stay in the list; they are
        // changes like any other, so the phone book must be written for them.
        if (list.Count() > before)
            list.Modified = true;
        throw;
    }
    list.Modified = true;
    operation.End();
    return result;
}

void ExportVCardFile(const ContactList& list, const std::string& path,
                     const std::array<std::string, 15>& categoryNames, StatusLine& status)
{
    OperationText operation(status, "Exporting record(s) to file");
    AtomicFileWriter file(path);
    std::string block;
    block.reserve(BlockBytes + 4096);
    ObjectCounter counter;
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        AppendVCard(block, VCardPropertiesOf(list.At(i), categoryNames));
        if (block.size() >= BlockBytes) {
            file.Write(block.data(), block.size());
            block.clear();
        }
        status.UpdateStatusLine(0, counter.Next());
    }
    file.Write(block.data(), block.size());
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

bool IsVCardFile(const std::string& path)
{
    static constexpr std::string_view Begin = "BEGIN:VCARD";
    try {
        FileReader file(path);
        char buffer[64 * 1024];
        std::string head; // from the first character that is not blank on
        bool atStart = true;
        while (head.size() <= Begin.size()) {
            const std::size_t got = file.Read(buffer, sizeof buffer);
            if (got == 0)
                break;
            std::string_view piece(buffer, got);
            if (atStart && piece.substr(0, 3) == "\xEF\xBB\xBF")
                piece.remove_prefix(3); // the byte order mark of UTF-8
            atStart = false;
            if (head.empty())
                while (!piece.empty() && IsBlank(piece.front()))
                    piece.remove_prefix(1);
            head.append(piece.substr(0, Begin.size() + 1 - head.size()));
        }
        if (head.size() < Begin.size())
            return false;
        for (std::size_t i = 0; i < Begin.size(); ++i) {
            char c = head[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != Begin[i])
                return false;
        }
        return head.size() == Begin.size() || IsBlank(head[Begin.size()]);
    } catch (const FileError&) {
        return false;
    }
}

} // namespace karvel
