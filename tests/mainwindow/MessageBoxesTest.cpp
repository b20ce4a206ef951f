// The program's message boxes as the user sees them: caption, icon, text,
// buttons, and what the confirmation returns for each way of answering it.
#include "common/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace karvel {
namespace {

// Copies of what a box showed, taken while it was open, so a test can check them after the box has
// closed. A box without a default button leaves defaultButton empty.
struct SeenBox
{
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    int width = 0;
};

// Shows a box through `show` and, once it is up, notes what it shows and
// answers it with `answer`.
SeenBox ShowAndAnswer(const std::function<void()>& show,
                      const std::function<void(QMessageBox&)>& answer)
{
    SeenBox seen;
    // The timer is queued before show() blocks in the box's own event loop, and that loop then
    // runs the lambda. The lambda holds seen and answer by reference, so show must not return
    // before the box has been answered.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        // Everything is read before answer runs, because answering ends the box.
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.width = box->width();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // The answer has to close the box; otherwise show() below never returns and the test
        // hangs.
        answer(*box);
    });
    show();
    return seen;
}

TEST(QtMessageBoxes, CaptionsIconsAndButtons)
{
    QtMessageBoxes boxes;
    // Closes the box without pressing a button, which is enough here because these boxes give no
    // answer to check.
    const auto ok = [](QMessageBox& b) { b.accept(); };
    // Error and Information must show their text exactly as given, while ErrorReport turns "Disk
    // full" into "Disk full.".
    const struct
    {
        const char* what;
        std::function<void()> show;
        QString caption, text;
        QMessageBox::Icon icon;
    } cases[] = {
        {"error", [&] { boxes.Error(nullptr, "No Item found."); }, "Error", "No Item found.",
         QMessageBox::Critical},
        {"information", [&] { boxes.Information(nullptr, "3 Item(s) found."); }, "Information",
         "3 Item(s) found.", QMessageBox::Information},
        // A run-time error gets the program's name and a full stop.
        {"error report", [&] { boxes.ErrorReport(nullptr, "Disk full"); }, "Karvel", "Disk full.",
         QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        const SeenBox seen = ShowAndAnswer(c.show, ok);
        EXPECT_EQ(seen.caption, c.caption) << c.what;
        EXPECT_EQ(seen.text, c.text) << c.what;
        EXPECT_EQ(seen.icon, c.icon) << c.what;
        EXPECT_EQ(seen.buttons.size(), 1) << c.what;
    }
}

TEST(QtMessageBoxes, ConfirmationIsYesByDefaultAndEscapeSaysNo)
{
    QtMessageBoxes boxes;
    const struct
    {
        const char* what;
        // Enter is played by clicking the default button, so that case also fails if the default
        // moves to No.
        std::function<void(QMessageBox&)> answer;
        bool expected;
    } cases[] = {
        {"Enter", [](QMessageBox& b) { b.defaultButton()->click(); }, true},
        {"No",
         [](QMessageBox& b) {
             // The button is found by its text with the mnemonic mark, "&No"; the plain word "No"
             // would match nothing and leave the box open.
             for (QAbstractButton* button : b.buttons())
                 if (button->text() == "&No")
                     button->click();
         },
         false},
        {"Esc",
         [](QMessageBox& b) {
             // sendEvent delivers the key at once and does not take ownership, so the event can
             // live on the stack. Sending it straight to the box makes the case independent of
             // keyboard focus.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&b, &esc);
         },
         false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a result that is never assigned fails:
        // for Enter it is false until Confirm returns true.
        bool answer = !c.expected;
        const SeenBox seen =
            ShowAndAnswer([&] { answer = boxes.Confirm(nullptr, "Delete \"Smith\"?"); }, c.answer);
        EXPECT_EQ(answer, c.expected) << c.what;
        EXPECT_EQ(seen.caption, "Confirm");
        EXPECT_EQ(seen.text, "Delete \"Smith\"?");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList{"&Yes", "&No"}));
        EXPECT_EQ(seen.defaultButton, "&Yes");
    }
}

// A box with a short text is still wide enough for its caption in a bold
// title font beside a title bar's icon and three buttons, a line high each:
// "Disk full." must not leave the window manager only "..." of "Karvel".
TEST(QtMessageBoxes, AreWideEnoughForTheirCaption)
{
    QtMessageBoxes boxes;
    const auto ok = [](QMessageBox& b) { b.accept(); };
    // The texts are kept very short so that they cannot widen the box by themselves. Confirm's
    // answer is dropped, as only the width counts here.
    const std::pair<QString, std::function<void()>> cases[] = {
        {"Karvel", [&] { boxes.ErrorReport(nullptr, "Disk full"); }},
        {"Error", [&] { boxes.Error(nullptr, "No."); }},
        {"Information", [&] { boxes.Information(nullptr, "1."); }},
        {"Confirm", [&] { boxes.Confirm(nullptr, "?"); }},
    };
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    for (const auto& [caption, show] : cases) {
        const SeenBox seen = ShowAndAnswer(show, ok);
        EXPECT_EQ(seen.caption, caption);
        // With a caption 50 pixels wide and a line height of 20, the box must be at least 50 + 4 *
        // 20 = 130 pixels wide.
        EXPECT_GE(seen.width, title.horizontalAdvance(caption) + 4 * title.height())
            << caption.toStdString();
    }
}

TEST(QtMessageBoxes, WarningIsOkByDefaultAndEscapeCancels)
{
    QtMessageBoxes boxes;
    const struct
    {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        bool expected;
    } cases[] = {
        {"Enter", [](QMessageBox& b) { b.defaultButton()->click(); }, true},
        {"Cancel", [](QMessageBox& b) { b.button(QMessageBox::Cancel)->click(); }, false},
        {"Esc",
         [](QMessageBox& b) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&b, &esc);
         },
         false},
    };
    for (const auto& c : cases) {
        bool answer = !c.expected;
        const SeenBox seen =
            ShowAndAnswer([&] { answer = boxes.Warning(nullptr, "1 character(s)"); }, c.answer);
        EXPECT_EQ(answer, c.expected) << c.what;
        EXPECT_EQ(seen.caption, "Warning");
        EXPECT_EQ(seen.text, "1 character(s)");
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons.size(), 2);
        // The mnemonic mark is removed first, so "&OK" and "OK" both pass.
        EXPECT_EQ(QString(seen.defaultButton).remove(QLatin1Char('&')), "OK");
    }
}

} // namespace
} // namespace karvel
