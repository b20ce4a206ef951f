#pragma once
// Helpers of the password, Options and About tests: answering a modal dialog
// from inside its own event loop, recording message boxes, a temporary
// program folder with its settings file, and a phone book fixture.
#include "common/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace karvel::test {

// Runs `answer` on the modal dialog of class T as soon as one is open (a
// modal's exec() runs its own loop, which fires the timer). `seen`, when
// given, tells afterwards whether it came. A test that expects no dialog
// deletes the returned timer when done, so that it answers nothing later.
template <class T> QPointer<QTimer> WhenModal(std::function<void(T&)> answer, bool* seen = nullptr)
{
    if (seen)
        *seen = false;
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer, seen] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (seen)
                *seen = true;
            answer(*dialog);
        } else if (clock->elapsed() > 4000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return timer;
}

struct RecordingBoxes final : MessageBoxes
{
    QStringList Shown;
    void Error(QWidget*, const QString& text) override { Shown << "Error: " + text; }
    void Information(QWidget*, const QString& text) override { Shown << "Information: " + text; }
    bool Confirm(QWidget*, const QString& text) override
    {
        Shown << "Confirm: " + text;
        return true;
    }
    void ErrorReport(QWidget*, const QString& text) override { Shown << "Report: " + text; }
};

// A rendering of a widget that shows nothing but one colour.
inline bool IsBlank(QWidget& widget)
{
    QImage image = widget.grab().toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace karvel::test
