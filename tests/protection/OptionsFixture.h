/*
 * Sets up an Options dialog that a test can work without the rest of the program. OptionsFixture
 * owns the settings, column switches, pictures and choosers the dialog is built on, and counts its
 * requests to rebuild the category lists. A test calls Open, which builds the dialog at first use,
 * then acts through Type, Retype, Click and Choose, and finally looks at Config, Columns and the
 * counters. Those four helpers turn to the control's page before they act on it.
 */
#pragma once
// An Options dialog on its own: settings, print column switches, a picture
// set and choosers that answer as the test says.
#include "common/ImageList.h"
#include "common/PrintColumns.h"
#include "settings/OptionsChoosers.h"
#include "settings/Settings.h"
#include "settings/TOptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace karvel::test {

// Answers at once without opening a dialog. An empty Program or Font stands for a cancelled
// choice, which is also how a new object starts. FontStart keeps the font the last call was to
// begin with.
struct FakeChoosers final : OptionsChoosers
{
    std::optional<QString> Program;
    std::optional<PrintFontChoice> Font;
    int ProgramCalls = 0;
    int FontCalls = 0;
    PrintFontChoice FontStart;

    std::optional<QString> ChooseProgram(QWidget*, const QString&) override
    {
        ++ProgramCalls;
        return Program;
    }
    std::optional<PrintFontChoice> ChooseFont(QWidget*, const PrintFontChoice& initial) override
    {
        ++FontCalls;
        FontStart = initial;
        return Font;
    }
};

// Sixteen pictures of distinct colours.
inline ImageList ColouredFolders()
{
    QImage strip(16 * 16, 16, QImage::Format_RGB32);
    QPainter painter(&strip);
    // The hues run from 0 to 15 * 22 = 330 and so stay below a full circle of 360, where they
    // would begin to repeat.
    for (int i = 0; i < 16; ++i)
        painter.fillRect(i * 16, 0, 16, 16, QColor::fromHsv(i * 22, 200, 200));
    // Painting has to be finished before the strip is handed on.
    painter.end();
    ImageList list(QSize(16, 16));
    list.LoadStrip(strip);
    return list;
}

// Settings whose every value differs from the defaults.
inline Settings SampleSettings()
{
    Settings s;
    s.PasswordEnabled = true;
    s.ProtectMinimized = false;
    s.PasswordCode = "$argon2id$stand-in";
    s.DialEnabled = true;
    s.CommPortIndex = 2;
    s.SpeakerVolume = 1;
    s.DialPrefix = "ATX3";
    s.OutsideLine = "0,";
    s.ToneDialing = true;
    s.MailTemplate = "Dear %N";
    s.FaxTemplate = "Fax for %C";
    s.GivenNameFirst = true;
    s.MailProgram = "/usr/bin/mailer";
    s.FaxProgram = "/usr/bin/faxer";
    s.PrintFontName = "Courier New";
    s.PrintFontSize = 10;
    s.PrintFontStyle = {true, false};
    for (int i = 0; i < 15; ++i)
        s.CategoryNames[static_cast<std::size_t>(i)] = "Cat " + std::to_string(i);
    s.NeedRefresh = false;
    return s;
}

struct OptionsFixture
{
    Settings Config = SampleSettings();
    PrintColumns Columns;
    ImageList Folders = ColouredFolders();
    FakeChoosers Choosers;
    int EditorRebuilds = 0;
    int JumpRebuilds = 0;
    // Declared last and so destroyed first, while the settings and choosers the dialog refers to
    // still exist.
    std::unique_ptr<TOptionsForm> Form;

    void Make()
    {
        Form = std::make_unique<TOptionsForm>(Config, Columns, Folders, &Choosers);
        // The callbacks hold the address of this fixture, so it must stay where it is once the
        // dialog is made.
        Form->SetCategoryListRebuilders([this] { ++EditorRebuilds; }, [this] { ++JumpRebuilds; });
    }
    // Opens the dialog without a modal loop, as FormShow sees it.
    TOptionsForm& Open()
    {
        // A later call shows the same dialog again, which lets a test look at what a second
        // opening resets.
        if (!Form)
            Make();
        // Showing the dialog does not change the page, so it is chosen here.
        Form->ShowPage(QStringLiteral("Password"));
        Form->show();
        return *Form;
    }
    // Brings the page of `w` to the front, so that it takes input as a user's would.
    void Reveal(QWidget* w)
    {
        // A control outside the pages, such as the OK button, matches none of them and leaves the
        // current page as it is.
        QTabWidget* tabs = Form->TabbedNotebook1();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w))
                tabs->setCurrentIndex(i);
    }
    // Key presses, one per character, as typing sends them.
    static void Keys(QWidget* w, const QString& text)
    {
        // The character travels as the text of the event, so no key code is needed for one like
        // "é".
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Adds to the text already there: "Z" typed into "ATX3" gives "ATX3Z".
    void Type(QLineEdit* edit, const QString& text)
    {
        Reveal(edit);
        Keys(edit, text);
    }
    void Retype(QLineEdit* edit, const QString& text)
    {
        Reveal(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        Keys(edit, text);
    }
    // A disabled button ignores click, so pressing OK while it is disabled leaves the dialog open.
    void Click(QAbstractButton* b)
    {
        Reveal(b);
        b->click();
    }
    void Choose(QComboBox* combo, int index)
    {
        Reveal(combo);
        combo->setCurrentIndex(index);
    }
    bool OKEnabled() const { return Form->Button1()->isEnabled(); }
};

} // namespace karvel::test
