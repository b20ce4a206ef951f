#include "sync/SyncEngine.h"

namespace karvel {

std::string ConflictName(const std::string& name)
{
    return name + ConflictSuffix;
}

SyncSnapshot TakeSyncSnapshot(ContactList&, SyncState&, const std::array<std::string, 15>&)
{
    return {};
}

SyncOutcome RunSync(AddressBook&, const SyncSnapshot&, const SyncProgress&)
{
    return {};
}

void ApplySyncOutcome(ContactList&, SyncState&, SyncOutcome) {}

std::string CardForUpload(const std::string&, const Contact&, const std::string&,
                          const std::array<std::string, 15>&)
{
    return {};
}

Contact ContactOfCard(const std::string&, const std::array<std::string, 15>&)
{
    return {};
}

} // namespace karvel
