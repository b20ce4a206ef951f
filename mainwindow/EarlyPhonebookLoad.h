#pragma once
// The phone book read on threads of its own from the very first moment of
// the program, while the toolkit, the display connection and the window are
// being set up: with a large phone book the read then costs the start-up
// little more than the longer of the two. The window takes the contacts only
// when nothing speaks against them (see Deliver); otherwise it reads the file
// itself as it always has, and this read is thrown away unseen.
#include "mainwindow/EarlyColumnFit.h"
#include "store/ContactList.h"
#include "store/FileFingerprint.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace karvel {

class EarlyPhonebookLoad
{
public:
    // Below this size the window's own read is quick, and it shows every
    // count on the status line as the contacts come in.
    static constexpr long long MinimumBytes = 65536LL * 368;

    // Starts reading the phone book at `phonebookPath`, unless the settings
    // file at `settingsPath` asks for a password (then nothing may be read
    // before the right entry) or the file is smaller than `minimumBytes`:
    // then there is no early read (null). With `listFont`, when the window
    // starts in the details style, the widest texts of the details columns
    // in that font are measured during the read.
    static std::unique_ptr<EarlyPhonebookLoad>
    StartUnlessProtected(const std::string& phonebookPath, const std::string& settingsPath,
                         long long minimumBytes = MinimumBytes, const QFont* listFont = nullptr);

    // Starts reading `phonebookPath` at once; see StartUnlessProtected for
    // `listFont`.
    explicit EarlyPhonebookLoad(std::string phonebookPath, const QFont* listFont = nullptr);
    // Stops a read still running and waits for it to end.
    ~EarlyPhonebookLoad();
    EarlyPhonebookLoad(const EarlyPhonebookLoad&) = delete;
    EarlyPhonebookLoad& operator=(const EarlyPhonebookLoad&) = delete;

    const std::string& Path() const { return path_; }

    // Waits for the read, telling `progress` the number of contacts read so
    // far every `intervalMs` while it runs. Gives the contacts to `into`
    // (which must be empty) and the file's state from before the read to
    // `noted` only when the read went through to the end, the file was
    // certainly in the current layout, and it is still in the state noted
    // before the read; returns whether it did. Otherwise the caller reads
    // the file itself: a damaged, an old or a changed file, and any error,
    // take the usual way with its questions and messages.
    bool Deliver(ContactList& into, FileFingerprint& noted,
                 const std::function<void(long long read)>& progress, int intervalMs);
    // Waits until the read has ended, without taking anything.
    void WaitUntilRead() const
    {
        if (done_.valid())
            done_.wait();
    }
    // Stops the read and drops what it read: the window will not use it.
    void Discard();

    // After a Deliver that gave the contacts: their column widths, when they
    // were measured for all of them; else null.
    const EarlyColumnFit* ColumnFit() const
    {
        return columnFit_ && columnFit_->Whole() ? columnFit_.get() : nullptr;
    }

private:
    bool Read(); // on the reading thread; true when the contacts are whole

    std::string path_;
    std::unique_ptr<EarlyColumnFit> columnFit_;
    ContactList contacts_;
    FileFingerprint noted_;
    std::atomic<long long> read_{0};
    std::atomic<bool> stop_{false};
    std::future<bool> done_;
};

} // namespace karvel
