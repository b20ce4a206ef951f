#include "sync/SideFile.h"

namespace karvel {

std::string EncodeSideFile(const SideFileContent&)
{
    return {};
}

SideFileContent DecodeSideFile(std::string_view)
{
    throw SideFileError("not yet");
}

std::string SideFilePath(const std::string& phonebookPath)
{
    return phonebookPath + ".SYN";
}

void WriteSideFile(const std::string&, const ContactList&, const SyncState&, const FileFingerprint&)
{
}

SideFileLoad ReadSideFile(const std::string&, ContactList&, const FileFingerprint&)
{
    return {};
}

SyncState AttachSideFile(ContactList&, SideFileContent, const FileFingerprint&, bool&, int&)
{
    return {};
}

} // namespace karvel
