#include "mainwindow/EarlyPhonebookLoad.h"

#include "settings/Settings.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"

#include <chrono>
#include <exception>
#include <utility>

namespace karvel {
namespace {

// Thrown from the progress report to end a read that is no longer wanted.
struct ReadStopped
{
};

// Counts the contacts as they join, where the window can look at the count
// from its own thread; ends the read once it is no longer wanted.
class CountingStatus final : public StatusLine
{
public:
    CountingStatus(std::atomic<long long>& read, const std::atomic<bool>& stop)
        : read_(read), stop_(stop)
    {
    }
    void UpdateStatusLine(int panel, const std::string&) override
    {
        if (panel != 0)
            return;
        if (stop_.load(std::memory_order_relaxed))
            throw ReadStopped{};
        // A plain store: only this thread counts.
        read_.store(++count_, std::memory_order_relaxed);
    }

private:
    std::atomic<long long>& read_;
    const std::atomic<bool>& stop_;
    long long count_ = 0;
};

} // namespace

std::unique_ptr<EarlyPhonebookLoad>
EarlyPhonebookLoad::StartUnlessProtected(const std::string& phonebookPath,
                                         const std::string& settingsPath, long long minimumBytes,
                                         const QFont* listFont)
{
    try {
        if (StatFingerprint(phonebookPath).Size < minimumBytes)
            return nullptr;
    } catch (const std::exception&) {
        return nullptr; // the window's own read says what is wrong
    }
    Settings settings;
    WindowRecord window;
    try {
        LoadSettingsFile(settingsPath, settings, window);
    } catch (const std::exception&) {
        return nullptr; // the window reads them again and reports why
    }
    if (settings.PasswordEnabled)
        return nullptr;
    // In another style the columns are fitted a while after the start-up,
    // off its path; measuring during the read would only lengthen it.
    return std::make_unique<EarlyPhonebookLoad>(phonebookPath,
                                                window.Arrangement == 3 ? listFont : nullptr);
}

EarlyPhonebookLoad::EarlyPhonebookLoad(std::string phonebookPath, const QFont* listFont)
    : path_(std::move(phonebookPath)),
      columnFit_(listFont ? std::make_unique<EarlyColumnFit>(*listFont) : nullptr)
{
    done_ = std::async(std::launch::async, [this] { return Read(); });
}

EarlyPhonebookLoad::~EarlyPhonebookLoad()
{
    Discard();
}

bool EarlyPhonebookLoad::Read()
{
    try {
        // Noted before the read, as the window notes it before its own: a
        // change made while the read runs shows at the next save.
        noted_ = StatFingerprint(path_);
        if (!noted_.Exists)
            return false;
        // The setting that decides uncertain layouts is not known yet, so
        // only a layout the file settles by itself is read here.
        const LayoutChoice layout = RecognisePhonebookLayout(path_, false, &contacts_.Workers());
        if (layout.Layout != PhonebookLayout::Current || !layout.Certain)
            return false;
        CountingStatus status(read_, stop_);
        ContactsDecoded measure;
        if (columnFit_)
            measure = [this](int first, const Contact* contacts, int count) {
                columnFit_->Decoded(first, contacts, count);
            };
        LoadPhonebook(contacts_, path_, status, measure);
        if (columnFit_)
            columnFit_->Finish(contacts_);
        return true;
    } catch (...) {
        // An error, or the read was stopped: the window's own read of the
        // file reports what is wrong with it.
        return false;
    }
}

bool EarlyPhonebookLoad::Deliver(ContactList& into, FileFingerprint& noted,
                                 const std::function<void(long long read)>& progress,
                                 int intervalMs)
{
    if (!done_.valid())
        return false;
    while (done_.wait_for(std::chrono::milliseconds(intervalMs)) != std::future_status::ready)
        if (progress)
            progress(read_.load(std::memory_order_relaxed));
    bool whole = done_.get();
    if (whole && into.Count() == 0) {
        try {
            whole = SameState(noted_, StatFingerprint(path_));
        } catch (const std::exception&) {
            whole = false;
        }
    } else {
        whole = false;
    }
    if (!whole) {
        contacts_.Clear(); // before the window's own read needs the memory
        return false;
    }
    into.TakeContactsOf(contacts_);
    noted = noted_;
    return true;
}

void EarlyPhonebookLoad::Discard()
{
    stop_.store(true, std::memory_order_relaxed);
    if (done_.valid())
        done_.wait();
    done_ = {};
    contacts_.Clear();
}

} // namespace karvel
