// RunSync: the merge of the phone book's snapshot with the address book.
#include "sync/SyncEngine.h"

#include "store/CharacterSets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace karvel {
namespace {

// How often one card may be found changed by another writer while it is
// being written before the synchronisation gives up.
constexpr int MaxAttempts = 5;

// A card's texts the side file keeps at most; a larger card is left out of
// the synchronisation.
constexpr std::size_t LargestCard = 16 * 1024 * 1024;
constexpr std::size_t LargestName = 64 * 1024;

constexpr auto ProgressInterval = std::chrono::milliseconds(100);

bool Keepable(const RemoteCard& card)
{
    return card.vcard.size() <= LargestCard && card.href.size() <= LargestName &&
           card.etag.size() <= LargestName;
}

AddressBookError KeptChanging()
{
    return AddressBookError(412, "The address book kept changing during the synchronization. "
                                 "Try again.");
}

class SyncRun
{
public:
    SyncRun(AddressBook& book, const SyncSnapshot& snapshot, const SyncProgress& progress)
        : book_(book), snapshot_(snapshot), progress_(progress), names_(snapshot.categoryNames)
    {
        out_.state = snapshot.state;
        out_.snapshotGeneration = snapshot.state.generation;
    }

    SyncOutcome Run()
    {
        try {
            ReadLocal();
            ReadServer();
            Progress();
            MergeRecords();
            MergeNewContacts();
            out_.state.syncToken = syncToken_;
            out_.completed = true;
        } catch (const std::exception& e) {
            Fail(e);
        }
        if (progress_)
            progress_(out_.counts);
        return std::move(out_);
    }

private:
    enum class There { Unchanged, Changed, Deleted, Skipped };

    SyncRecord* Record(std::uint32_t key)
    {
        const auto found = out_.state.records.find(key);
        return found == out_.state.records.end() ? nullptr : &found->second;
    }

    // A record is about to change without a write on the server: what it
    // was is kept, so that a failed run can put it back.
    void BeforeUnwrittenChange(std::uint32_t key)
    {
        if (unwritten_.count(key))
            return;
        const SyncRecord* record = Record(key);
        unwritten_.emplace(key, record ? std::optional<SyncRecord>(*record) : std::nullopt);
    }
    // The server now holds what the record says: it stays even if the run
    // fails later.
    void Written(std::uint32_t key) { unwritten_.erase(key); }

    void Fail(const std::exception& e)
    {
        out_.completed = false;
        out_.error = e.what();
        if (const auto* error = dynamic_cast<const AddressBookError*>(&e))
            out_.errorStatus = error->Status();
        for (auto& [key, record] : unwritten_) {
            if (record)
                out_.state.records[key] = std::move(*record);
            else
                out_.state.records.erase(key);
        }
        out_.state.syncToken = snapshot_.state.syncToken;
        out_.changes.clear();
        out_.additions.clear();
        out_.removals.clear();
        out_.conflictNames.clear();
        out_.counts.taken = out_.counts.deletedHere = out_.counts.conflicts = 0;
    }

    void Progress()
    {
        if (!progress_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress_ < ProgressInterval)
            return;
        lastProgress_ = now;
        progress_(out_.counts);
    }

    // The digest of every contact, and where each key is.
    void ReadLocal()
    {
        const std::size_t n = snapshot_.contacts.size();
        digests_.resize(n);
        positionOf_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            digests_[i] = DigestOf(snapshot_.contacts[i]);
            const std::uint32_t key = i < snapshot_.keys.size() ? snapshot_.keys[i] : 0;
            // A key twice would tie two contacts to one card: the second
            // sits this synchronisation out.
            if (key != 0)
                positionOf_.emplace(key, static_cast<int>(i));
        }
    }

    int PositionOf(std::uint32_t key) const
    {
        const auto found = positionOf_.find(key);
        return found == positionOf_.end() ? -1 : found->second;
    }

    // What the server holds: the listing, and the cards that are new or
    // changed since the records were made.
    void ReadServer()
    {
        AddressBookListing listing = book_.List(snapshot_.state.syncToken);
        syncToken_ = std::move(listing.syncToken);
        std::unordered_map<std::string, std::string> listed;
        listed.reserve(listing.cards.size());
        for (CardEtag& card : listing.cards)
            listed[std::move(card.href)] = std::move(card.etag);
        std::unordered_set<std::string> removed(listing.removed.begin(), listing.removed.end());

        std::unordered_set<std::string_view> known;
        known.reserve(out_.state.records.size());
        keys_.reserve(out_.state.records.size());
        for (const auto& [key, record] : out_.state.records) {
            keys_.push_back(key);
            known.insert(record.href);
        }
        std::sort(keys_.begin(), keys_.end());

        std::vector<std::string> wanted;
        for (std::uint32_t key : keys_) {
            const SyncRecord& record = *Record(key);
            const auto found = listed.find(record.href);
            There there = There::Unchanged;
            if (found != listed.end()) {
                if (found->second.empty() || found->second != record.etag) {
                    there = There::Changed;
                    wanted.push_back(record.href);
                }
            } else if (listing.complete || removed.count(record.href)) {
                there = There::Deleted;
            }
            there_.emplace(key, there);
        }
        for (const auto& [href, etag] : listed) {
            if (known.count(href))
                continue;
            newThere_.push_back(href);
            wanted.push_back(href);
        }
        std::sort(newThere_.begin(), newThere_.end());

        if (!wanted.empty())
            for (RemoteCard& card : book_.Fetch(wanted))
                if (Keepable(card))
                    fetched_.emplace(card.href, std::move(card));
        // A changed card that did not come (deleted since the listing, or
        // too large to keep) sits this synchronisation out: the next
        // listing tells whether it is gone.
        for (auto& [key, there] : there_)
            if (there == There::Changed && !fetched_.count(Record(key)->href))
                there = There::Skipped;
        if (listing.complete && listed.empty() && !snapshot_.deleteForEmptiedServer)
            RefuseEmptiedServer();
    }

    // An empty address book would delete every unchanged contact that came
    // from it. Before anything is written that needs the user's word: the
    // server may have lost its storage.
    void RefuseEmptiedServer()
    {
        int wouldGo = 0;
        for (const auto& [key, there] : there_) {
            const int position = PositionOf(key);
            if (there == There::Deleted && position >= 0 &&
                digests_[static_cast<std::size_t>(position)] == Record(key)->contentDigest)
                ++wouldGo;
        }
        if (wouldGo == 0)
            return;
        out_.emptiedServerContacts = wouldGo;
        throw AddressBookError(0, "the address book on the server is empty, although " +
                                      std::to_string(wouldGo) + " contact(s) here came from it");
    }

    const RemoteCard* Fetched(const std::string& href) const
    {
        const auto found = fetched_.find(href);
        return found == fetched_.end() ? nullptr : &found->second;
    }

    std::optional<RemoteCard> FetchOne(const std::string& href)
    {
        std::vector<RemoteCard> cards = book_.Fetch({href});
        for (RemoteCard& card : cards)
            if (card.href == href && Keepable(card))
                return std::move(card);
        return std::nullopt;
    }

    // The record of a key brought up to the server's card, the server's
    // content being what `contact` is.
    void TakeIntoRecord(std::uint32_t key, const RemoteCard& card, const Contact& contact)
    {
        SyncRecord& record = out_.state.records[key];
        record.href = card.href;
        record.etag = card.etag;
        record.serverCard = card.vcard;
        record.contentDigest = DigestOf(contact);
        if (std::string uid = UidOfCard(card.vcard); !uid.empty())
            record.uid = std::move(uid);
    }

    void MergeRecords()
    {
        for (std::uint32_t key : keys_) {
            const SyncRecord record = *Record(key);
            const int position = PositionOf(key);
            const bool changedHere =
                position >= 0 &&
                digests_[static_cast<std::size_t>(position)] != record.contentDigest;
            const There there = there_.at(key);
            if (there == There::Skipped)
                continue;
            if (there == There::Unchanged) {
                if (position < 0)
                    DeleteThere(key);
                else if (changedHere)
                    Upload(key, position);
                continue;
            }
            if (there == There::Deleted) {
                if (position < 0) {
                    BeforeUnwrittenChange(key);
                    out_.state.records.erase(key);
                } else if (changedHere) {
                    UploadNew(key, snapshot_.contacts[static_cast<std::size_t>(position)],
                              record.serverCard);
                } else {
                    RemoveHere(key, position);
                }
                continue;
            }
            // Changed there.
            const RemoteCard& card = *Fetched(record.href);
            const std::optional<Contact> server = ContactOfCard(card.vcard, names_);
            if (position < 0) {
                if (server)
                    BringBack(key, card, *server);
                continue;
            }
            if (!server) {
                // Not a card the phone book can read: left as it is.
                continue;
            }
            DecideChangedThere(key, position, card, *server);
        }
    }

    // What the phone book saw of the server's card at the last
    // synchronisation. The mapping of a card is not the contact that made
    // it in every detail (line breaks of a note, say), so the server's
    // side is compared with this, the contact's side with contentDigest.
    ContentDigest ServerBase(const SyncRecord& record) const
    {
        if (const std::optional<Contact> base = ContactOfCard(record.serverCard, names_))
            return DigestOf(*base);
        return record.contentDigest;
    }

    // The record follows the server's new card whose fields the phone book
    // keeps are as they were.
    void FollowCard(std::uint32_t key, const RemoteCard& card)
    {
        BeforeUnwrittenChange(key);
        SyncRecord& record = *Record(key);
        record.etag = card.etag;
        record.serverCard = card.vcard;
    }

    // The server's card changed since the record; the contact is here.
    void DecideChangedThere(std::uint32_t key, int position, const RemoteCard& card,
                            const Contact& server)
    {
        const ContentDigest serverDigest = DigestOf(server);
        const ContentDigest& here = digests_[static_cast<std::size_t>(position)];
        const SyncRecord& record = *Record(key);
        if (serverDigest == here) {
            // Both sides hold the same contact (both made the same change).
            BeforeUnwrittenChange(key);
            TakeIntoRecord(key, card, server);
            return;
        }
        const bool changedHere = here != record.contentDigest;
        const bool changedThere = serverDigest != ServerBase(record);
        if (!changedThere) {
            // Only what the phone book does not keep changed there (a
            // photo, a birthday): an upload starts from the new card.
            FollowCard(key, card);
            if (changedHere)
                Upload(key, position);
        } else if (!changedHere) {
            Take(key, position, card, TakenFields(record, position, server));
        } else {
            Conflict(key, position, card, server);
        }
    }

    // The contact with the fields the server changed since the record's
    // card taken from the server's; the others stay as they are here, so
    // that what the card cannot say the same way (a category renamed here,
    // a note's line breaks) is not lost to an edit of another field there.
    Contact TakenFields(const SyncRecord& record, int position, const Contact& server) const
    {
        const std::optional<Contact> base = ContactOfCard(record.serverCard, names_);
        if (!base)
            return server;
        Contact taken = snapshot_.contacts[static_cast<std::size_t>(position)];
        if (server.Name != base->Name)
            taken.Name = server.Name;
        if (server.Category != base->Category)
            taken.Category = server.Category;
        for (int i = 0; i < SubItemCount; ++i)
            if (server.SubItem(i) != base->SubItem(i))
                taken.SubItem(i) = server.SubItem(i);
        return taken;
    }

    void Take(std::uint32_t key, int position, const RemoteCard& card, const Contact& server)
    {
        TakeOver(key, position, card, server);
        ++out_.counts.taken;
    }

    // The contact becomes the server's.
    void TakeOver(std::uint32_t key, int position, const RemoteCard& card, const Contact& server)
    {
        const auto before = snapshot_.state.records.find(key);
        SyncContactChange change;
        change.key = key;
        change.before = snapshot_.contacts[static_cast<std::size_t>(position)];
        change.after = server;
        if (before != snapshot_.state.records.end())
            change.recordBefore = before->second;
        out_.changes.push_back(std::move(change));
        BeforeUnwrittenChange(key);
        TakeIntoRecord(key, card, server);
    }

    // Both sides changed: the server's version is taken, and the local one
    // goes on as a contact of its own, a new card on the server.
    void Conflict(std::uint32_t key, int position, const RemoteCard& card, const Contact& server)
    {
        const std::string baseCard = Record(key)->serverCard;
        TakeOver(key, position, card, server);
        ++out_.counts.conflicts;
        Contact copy = KeptContact(snapshot_.contacts[static_cast<std::size_t>(position)]);
        copy.Name = ConflictName(copy.Name);
        const std::uint32_t copyKey = out_.state.NewKey();
        UploadNew(copyKey, copy, baseCard);
        --out_.counts.uploaded; // counted as the conflict
        out_.conflictNames.push_back(copy.Name);
        out_.additions.push_back({copyKey, std::move(copy)});
        Progress();
    }

    void RemoveHere(std::uint32_t key, int position)
    {
        BeforeUnwrittenChange(key);
        out_.state.records.erase(key);
        out_.removals.push_back({key, snapshot_.contacts[static_cast<std::size_t>(position)]});
        ++out_.counts.deletedHere;
    }

    void BringBack(std::uint32_t key, const RemoteCard& card, const Contact& server)
    {
        BeforeUnwrittenChange(key);
        out_.state.records.erase(key);
        TakeNew(card, server);
    }

    void TakeNew(const RemoteCard& card, const Contact& server)
    {
        const std::uint32_t key = out_.state.NewKey();
        BeforeUnwrittenChange(key);
        TakeIntoRecord(key, card, server);
        out_.additions.push_back({key, server});
        ++out_.counts.taken;
    }

    // Writes a card of this contact. A server that refuses the card itself
    // says so in its own words; the user is told which contact it was.
    WriteResult PutCard(const std::string& href, const std::string& text,
                        const std::string& ifMatch, std::string& etag, const Contact& contact)
    {
        try {
            return book_.Put(href, text, ifMatch, etag);
        } catch (const AddressBookError& e) {
            const int status = e.Status();
            if (status != 400 && status != 413 && status != 415 && status != 422)
                throw;
            throw AddressBookError(status, "The server refused the card of \"" +
                                               ToUtf8(contact.Name, "windows-1252") +
                                               "\": " + e.what());
        }
    }

    // Uploads the changed contact over the server's card of its record.
    void Upload(std::uint32_t key, int position)
    {
        const Contact& contact = snapshot_.contacts[static_cast<std::size_t>(position)];
        const ContentDigest& here = digests_[static_cast<std::size_t>(position)];
        for (int attempt = 0;; ++attempt) {
            if (attempt == MaxAttempts)
                throw KeptChanging();
            SyncRecord& record = *Record(key);
            if (record.uid.empty()) {
                BeforeUnwrittenChange(key);
                record.uid = NewCardUid();
            }
            std::string text = CardForUpload(record.serverCard, contact, record.uid, names_);
            std::string etag;
            if (PutCard(record.href, text, record.etag, etag, contact) == WriteResult::Done) {
                record.etag = std::move(etag);
                record.serverCard = std::move(text);
                record.contentDigest = here;
                Written(key);
                ++out_.counts.uploaded;
                Progress();
                return;
            }
            // Written by another meanwhile: decide again on what it wrote.
            std::optional<RemoteCard> card = FetchOne(record.href);
            if (!card) {
                UploadNew(key, contact, std::string(record.serverCard));
                return;
            }
            const std::optional<Contact> server = ContactOfCard(card->vcard, names_);
            BeforeUnwrittenChange(key);
            if (!server) {
                record.etag = card->etag; // unreadable: the upload replaces it
                continue;
            }
            const ContentDigest serverDigest = DigestOf(*server);
            if (serverDigest == here) {
                TakeIntoRecord(key, *card, *server);
                return;
            }
            if (serverDigest == ServerBase(record)) {
                FollowCard(key, *card);
                continue;
            }
            Conflict(key, position, *card, *server);
            return;
        }
    }

    // Writes a contact as a new card, from `baseCard` when it had one;
    // its record goes under `key`.
    void UploadNew(std::uint32_t key, const Contact& contact, const std::string& baseCard)
    {
        for (int attempt = 0;; ++attempt) {
            if (attempt == MaxAttempts)
                throw KeptChanging();
            std::string uid = NewCardUid();
            std::string href = book_.HrefForNewCard(uid);
            std::string text = CardForUpload(baseCard, contact, uid, names_);
            std::string etag;
            // A card already at that href (412) is another's: a new UID.
            if (PutCard(href, text, std::string(), etag, contact) != WriteResult::Done)
                continue;
            SyncRecord& record = out_.state.records[key];
            record.uid = std::move(uid);
            record.href = std::move(href);
            record.etag = std::move(etag);
            record.serverCard = std::move(text);
            record.contentDigest = DigestOf(contact);
            Written(key);
            ++out_.counts.uploaded;
            Progress();
            return;
        }
    }

    // The contact was deleted here and its card is unchanged there.
    void DeleteThere(std::uint32_t key)
    {
        for (int attempt = 0;; ++attempt) {
            if (attempt == MaxAttempts)
                throw KeptChanging();
            const SyncRecord& record = *Record(key);
            if (book_.Delete(record.href, record.etag) == WriteResult::Done) {
                out_.state.records.erase(key);
                Written(key);
                ++out_.counts.deletedThere;
                Progress();
                return;
            }
            std::optional<RemoteCard> card = FetchOne(record.href);
            if (!card) {
                out_.state.records.erase(key);
                Written(key);
                return;
            }
            // Changed there meanwhile: it comes back.
            if (const std::optional<Contact> server = ContactOfCard(card->vcard, names_)) {
                BringBack(key, *card, *server);
                return;
            }
            BeforeUnwrittenChange(key);
            Record(key)->etag = card->etag;
        }
    }

    // Contacts without a record meet cards without one: a pair that holds
    // the very same contact becomes one; the others are copied across.
    void MergeNewContacts()
    {
        std::vector<std::pair<ContentDigest, std::size_t>> candidates; // by newThere_ index
        std::vector<std::optional<Contact>> serverContacts(newThere_.size());
        for (std::size_t k = 0; k < newThere_.size(); ++k) {
            const RemoteCard* card = Fetched(newThere_[k]);
            if (!card)
                continue;
            serverContacts[k] = ContactOfCard(card->vcard, names_);
            if (serverContacts[k])
                candidates.emplace_back(DigestOf(*serverContacts[k]), k);
        }
        std::sort(candidates.begin(), candidates.end());
        std::vector<std::size_t> taken(candidates.size(), 0); // at the start of each run
        std::vector<bool> paired(newThere_.size(), false);
        // The first card not yet paired whose contact has this digest.
        const auto pairWith = [&](const ContentDigest& digest) -> std::optional<std::size_t> {
            const auto run =
                std::lower_bound(candidates.begin(), candidates.end(), digest,
                                 [](const auto& c, const ContentDigest& d) { return c.first < d; });
            if (run == candidates.end() || run->first != digest)
                return std::nullopt;
            const std::size_t start = static_cast<std::size_t>(run - candidates.begin());
            const std::size_t at = start + taken[start];
            if (at >= candidates.size() || candidates[at].first != digest)
                return std::nullopt;
            ++taken[start];
            return candidates[at].second;
        };

        for (std::size_t i = 0; i < snapshot_.contacts.size(); ++i) {
            const std::uint32_t key = i < snapshot_.keys.size() ? snapshot_.keys[i] : 0;
            if (key == 0 || PositionOf(key) != static_cast<int>(i) ||
                snapshot_.state.records.count(key) || out_.state.records.count(key))
                continue;
            const Contact& contact = snapshot_.contacts[i];
            std::optional<std::size_t> k = pairWith(digests_[i]);
            // The same contact written to a card and read back (a note's
            // line breaks, spaces around the name).
            if (!k && !candidates.empty())
                if (const std::optional<Contact> written =
                        ContactOfCard(CardForUpload(std::string(), contact, "x", names_), names_))
                    k = pairWith(DigestOf(*written));
            if (k) {
                paired[*k] = true;
                BeforeUnwrittenChange(key);
                TakeIntoRecord(key, *Fetched(newThere_[*k]), *serverContacts[*k]);
                SyncRecord& record = out_.state.records[key];
                record.contentDigest = digests_[i];
                if (record.uid.empty())
                    record.uid = NewCardUid();
                continue;
            }
            UploadNew(key, snapshot_.contacts[i], std::string());
        }
        for (std::size_t k = 0; k < newThere_.size(); ++k)
            if (!paired[k] && serverContacts[k])
                TakeNew(*Fetched(newThere_[k]), *serverContacts[k]);
    }

    AddressBook& book_;
    const SyncSnapshot& snapshot_;
    const SyncProgress& progress_;
    const std::array<std::string, 15>& names_;
    SyncOutcome out_;
    std::string syncToken_;

    std::vector<ContentDigest> digests_;                // by snapshot position
    std::unordered_map<std::uint32_t, int> positionOf_; // by key
    std::vector<std::uint32_t> keys_;                   // of the records, sorted
    std::unordered_map<std::uint32_t, There> there_;    // by key
    std::vector<std::string> newThere_;                 // hrefs without a record, sorted
    std::unordered_map<std::string, RemoteCard> fetched_;
    std::unordered_map<std::uint32_t, std::optional<SyncRecord>> unwritten_;
    std::chrono::steady_clock::time_point lastProgress_{};
};

} // namespace

SyncOutcome RunSync(AddressBook& book, const SyncSnapshot& snapshot, const SyncProgress& progress)
{
    return SyncRun(book, snapshot, progress).Run();
}

} // namespace karvel
