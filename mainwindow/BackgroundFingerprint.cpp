#include "mainwindow/BackgroundFingerprint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace karvel {
namespace {

// The digest starts this long after a load at the latest.
constexpr int LatestStartMs = 1000;

} // namespace

void BackgroundFingerprint::StopWatching()
{
    for (const QPointer<QWidget>& widget : painted_)
        if (widget)
            widget->removeEventFilter(this);
    painted_.clear();
}

bool BackgroundFingerprint::Note(const std::string& path)
{
    StopWatching();
    waiting_ = false;
    digest_ = {};
    path_ = path;
    try {
        state_ = StatFingerprint(path);
    } catch (const std::exception&) {
        return false; // the load or the save itself reports why
    }
    return true;
}

void BackgroundFingerprint::Take(const std::string& path)
{
    if (Note(path)) {
        waiting_ = true;
        Start();
    }
}

void BackgroundFingerprint::TakeAfterPaint(const std::string& path,
                                           std::initializer_list<QWidget*> painted)
{
    if (Note(path))
        DigestAfterPaint(painted);
}

void BackgroundFingerprint::TakeAfterPaint(const std::string& path, const FileFingerprint& noted,
                                           std::initializer_list<QWidget*> painted)
{
    StopWatching();
    digest_ = {};
    path_ = path;
    state_ = noted;
    DigestAfterPaint(painted);
}

void BackgroundFingerprint::DigestAfterPaint(std::initializer_list<QWidget*> painted)
{
    waiting_ = true;
    for (QWidget* widget : painted) {
        painted_.emplace_back(widget);
        widget->installEventFilter(this);
    }
    QTimer::singleShot(LatestStartMs, this, [this] { Start(); });
}

bool BackgroundFingerprint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint &&
        std::find(painted_.begin(), painted_.end(), watched) != painted_.end()) {
        StopWatching();
        // After this paint and the others of the same update.
        QTimer::singleShot(0, this, [this] { Start(); });
    }
    return false;
}

void BackgroundFingerprint::Start()
{
    if (!waiting_)
        return;
    waiting_ = false;
    StopWatching();
    digest_ = std::async(std::launch::async, [file = path_, state = state_] {
                  FileFingerprint print = TakeFingerprint(file);
                  // Written again before the digest read it: the digest is
                  // not of this state, so the next save looks at the bytes.
                  if (!SameState(print, state)) {
                      print = state;
                      print.Digested = false;
                  }
                  return print;
              }).share();
}

FileFingerprint BackgroundFingerprint::Get()
{
    Start();
    if (!digest_.valid())
        return {};
    try {
        return digest_.get();
    } catch (const std::exception&) {
        return {}; // unreadable then: nothing to compare with
    }
}

} // namespace karvel
