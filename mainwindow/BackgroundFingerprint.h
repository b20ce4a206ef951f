#pragma once
// What the phone book file held when this window read or wrote it: its state
// at once, its digest on a thread of its own (FileFingerprint). Reading the
// whole file once more for the digest competes with a load for the disk
// cache, the memory bus and the cores; after a load it therefore starts only
// once the list has been painted (or a moment later, should no paint come),
// and a save that needs it before then takes it at once.
#include "store/FileFingerprint.h"

#include <QObject>
#include <QPointer>
#include <future>
#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

namespace karvel {

class BackgroundFingerprint final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Notes the state of `path` now and digests it at once.
    void Take(const std::string& path);
    // The same, the digest waiting until one of `painted` has been painted.
    void TakeAfterPaint(const std::string& path, std::initializer_list<QWidget*> painted);
    // The same for a state noted earlier, before a read of the file that
    // another thread made.
    void TakeAfterPaint(const std::string& path, const FileFingerprint& noted,
                        std::initializer_list<QWidget*> painted);
    // The fingerprint noted last; waits for its digest.
    FileFingerprint Get();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Note(const std::string& path);
    void StopWatching();
    void DigestAfterPaint(std::initializer_list<QWidget*> painted);
    void Start();

    std::string path_;
    FileFingerprint state_;
    bool waiting_ = false; // noted, the digest not started
    std::vector<QPointer<QWidget>> painted_;
    std::shared_future<FileFingerprint> digest_;
};

} // namespace karvel
