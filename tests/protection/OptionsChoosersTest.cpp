// The real program file dialog and font dialog of the Options dialog.
#include "ProtectionFixture.h"

#include "settings/OptionsChoosers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace karvel {
namespace {

using test::WhenModal;

// Drives the choosers behind the Options dialog with Qt's own file and font dialogs. ProgramFolder
// lays out a temporary folder whose entries differ in kind and in permissions, so the file tests
// know what a filter should let through. For the dialogs a test first leaves a callback with
// WhenModal and then calls the chooser, which returns after the callback has accepted or rejected
// the dialog. Values wanted afterwards are copied out by the callback, because the dialog belongs
// to the chooser.
struct ProgramFolder
{
    // The folder and its contents are deleted along with this member.
    QTemporaryDir dir;
    ProgramFolder()
    {
        auto make = [this](const char* name, QFile::Permissions perms) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            file.setPermissions(perms);
        };
        // Of the three files this one alone may be executed. "setup.exe" has the ending of a
        // program but not the permission, which shows that the filter goes by the permission.
        make("run-me", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        make("notes.txt", QFile::ReadOwner | QFile::WriteOwner);
        make("setup.exe", QFile::ReadOwner | QFile::WriteOwner);
        QDir(dir.path()).mkdir("sub");
    }
    QString Path(const char* name) const { return dir.filePath(name); }
};

// Collects the names directly below root as the given model presents them. They are sorted so that
// a comparison does not depend on the order of the rows.
QStringList ShownNames(QAbstractItemModel& shown, const QModelIndex& root)
{
    QStringList names;
    for (int row = 0; row < shown.rowCount(root); ++row)
        names << shown.index(row, 0, root).data().toString();
    names.sort();
    return names;
}

TEST(ProgramFileDialog, ApplicationsShowsFoldersAndExecutableFilesOnly)
{
    ProgramFolder folder;
    QFileSystemModel files;
    bool loaded = false;
    // The model reads folders in the background, so its rows are not there when setRootPath
    // returns. The connection is made first so that the signal cannot be missed.
    QObject::connect(&files, &QFileSystemModel::directoryLoaded, [&] { loaded = true; });
    QModelIndex root = files.setRootPath(folder.dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 3000));
    ApplicationFilterModel filter;
    filter.setSourceModel(&files);
    // The filter has indexes of its own; the index from the file model has to be translated before
    // it can be used with the filter.
    const QModelIndex shownRoot = filter.mapFromSource(root);
    EXPECT_EQ(ShownNames(filter, shownRoot), (QStringList{"run-me", "sub"}));
    // Switching the filter off brings back the two files that may not be executed, without loading
    // the folder again.
    filter.SetApplicationsOnly(false);
    EXPECT_EQ(ShownNames(filter, shownRoot),
              (QStringList{"notes.txt", "run-me", "setup.exe", "sub"}));
}

TEST(ProgramFileDialog, ReturnsTheChosenFilesFullPathAndNothingOnCancel)
{
    ProgramFolder folder;
    QtOptionsChoosers choosers;
    QStringList filters;
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        filters = d.nameFilters();
        // With the details hidden, the box shows "Applications" without its pattern, which the
        // comparison of its text relies on.
        EXPECT_TRUE(d.testOption(QFileDialog::HideNameFilterDetails));
        // The dialog opens in the folder of the program passed in, here that of "run-me".
        EXPECT_EQ(d.directory().absolutePath(), QDir(folder.dir.path()).absolutePath());
        // The user picks "All files" in the filter box: the filter lets all through.
        auto* filter = qobject_cast<ApplicationFilterModel*>(d.proxyModel());
        // The pointer is tested as well, because a failed EXPECT does not stop the callback.
        EXPECT_TRUE(filter && filter->ApplicationsOnly());
        auto* types = d.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentText(), "Applications");
        QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentText(), "All files");
        EXPECT_TRUE(filter && !filter->ApplicationsOnly());
        // A file that "Applications" would hide, so choosing it depends on the switch to "All
        // files".
        d.selectFile(folder.Path("notes.txt"));
        // QFileDialog declares accept as protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog&>(d).accept();
    });
    std::optional<QString> chosen = choosers.ChooseProgram(nullptr, folder.Path("run-me"));
    EXPECT_EQ(filters, ProgramFileFilters());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QFileInfo(folder.Path("notes.txt")).absoluteFilePath());

    WhenModal<QFileDialog>([](QFileDialog& d) { d.reject(); });
    // No value means cancelled; an empty starting path is accepted too.
    EXPECT_FALSE(choosers.ChooseProgram(nullptr, QString()).has_value());
}

TEST(PrintFontDialog, OffersFixedPitchFontsWithoutEffectsAndStopsAt16Points)
{
    QtOptionsChoosers choosers;
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // Set to 0 inside the callback, so a dialog that never appeared fails the check for 0 below.
    int visibleBoxes = -1;
    QFontDialog::FontDialogOptions options;
    WhenModal<QFontDialog>([&](QFontDialog& d) {
        options = d.options();
        visibleBoxes = 0;
        // Boxes may exist and be hidden, so the count takes those that show within the dialog.
        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            visibleBoxes += box->isVisibleTo(&d) ? 1 : 0;
        QFont large(fixed);
        // Above the limit on purpose: 24 points chosen in the dialog must come back as 16.
        large.setPointSize(24);
        d.setCurrentFont(large);
        d.accept();
    });
    std::optional<PrintFontChoice> chosen =
        choosers.ChooseFont(nullptr, PrintFontChoice{"Courier New", 8, {true, true}});
    EXPECT_TRUE(options.testFlag(QFontDialog::MonospacedFonts));
    EXPECT_EQ(visibleBoxes, 0); // no underline or strike-out
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->Size, 16);

    WhenModal<QFontDialog>([](QFontDialog& d) { d.reject(); });
    EXPECT_FALSE(choosers.ChooseFont(nullptr, PrintFontChoice{}).has_value());
}

// What the font dialog shows when it opens.
struct FontDialogView
{
    // The notes are the texts of the visible labels, with "|" after each one.
    QString family, style, size, sample, notes;
    bool sampleShown = false;
};

// Reads the state of an open font dialog from its child widgets, since QFontDialog gives no direct
// access to its lists and its sample. The three lists are told apart by their order. With another
// number of lists, family, style and size stay empty and the comparisons in the test fail.
FontDialogView Look(QFontDialog& d)
{
    FontDialogView v;
    QList<QListView*> lists = d.findChildren<QListView*>();
    auto current = [](QListView* list) {
        // A list without a current entry gives an empty text.
        return list->currentIndex().isValid() ? list->currentIndex().data().toString() : QString();
    };
    if (lists.size() == 3) { // family, style, size
        v.family = current(lists[0]);
        v.style = current(lists[1]);
        v.size = current(lists[2]);
    }
    for (QLineEdit* edit : d.findChildren<QLineEdit*>())
        if (edit->objectName() == "qt_fontDialog_sampleEdit") {
            v.sample = edit->text();
            // The size is checked too, because a field squeezed to almost nothing would still
            // count as visible.
            v.sampleShown = edit->isVisibleTo(&d) && edit->width() > 20 && edit->height() > 10;
        }
    for (QLabel* label : d.findChildren<QLabel*>())
        if (label->isVisibleTo(&d))
            v.notes += label->text() + "|";
    return v;
}

TEST(PrintFontDialog, OpensOnTheSettingsFontOrNamesTheFontPrintingUses)
{
    QtOptionsChoosers choosers;
    // An installed fixed-pitch family (the system's fixed font is an alias).
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    QFont missing("Courier New");
    missing.setPointSize(8);
    const QString used = QFontInfo(missing).family(); // what a printer given it draws with
    // The first row depends on the machine. With "Courier New" installed the dialog opens on it
    // and has nothing to explain; without it the dialog opens on the substitute and names both
    // families.
    const struct
    {
        PrintFontChoice setting;
        QString family; // the dialog opens on it
        bool italic;
        bool namesTheSubstitute;
    } cases[] = {
        {{"Courier New", 8, {false, false}},
         QFontDatabase::hasFamily("Courier New") ? "Courier New" : used,
         false,
         !QFontDatabase::hasFamily("Courier New")},
        {{fixed.toStdString(), 10, {false, true}}, fixed, true, false},
        {{fixed.toStdString(), 12, {true, false}}, fixed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.Name);
        FontDialogView view;
        QFont current;
        WhenModal<QFontDialog>([&](QFontDialog& d) {
            // Gives the dialog a chance to lay itself out before Look measures the sample.
            QCoreApplication::processEvents();
            view = Look(d);
            current = d.currentFont();
            d.accept(); // OK without a change
        });
        std::optional<PrintFontChoice> chosen = choosers.ChooseFont(nullptr, c.setting);
        EXPECT_EQ(view.family.toStdString(), c.family.toStdString());
        EXPECT_EQ(current.family().toStdString(), c.family.toStdString());
        EXPECT_EQ(view.size.toStdString(), std::to_string(c.setting.Size));
        EXPECT_EQ(current.italic(), c.italic) << view.style.toStdString();
        EXPECT_EQ(current.bold(), c.setting.Style.Bold) << view.style.toStdString();
        EXPECT_TRUE(view.sampleShown);
        EXPECT_FALSE(view.sample.isEmpty());
        // Both names must appear in the labels for the substitute to count as explained.
        EXPECT_EQ(view.notes.contains(used) && view.notes.contains("Courier New"),
                  c.namesTheSubstitute)
            << view.notes.toStdString();
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->Name, c.setting.Name);
        // OK without a change gives back the setting itself, so a substitute shown in the dialog
        // does not replace the stored name.
        EXPECT_EQ(*chosen, c.setting);
    }
}

TEST(PrintFontDialog, ChoiceOfAFontKeepsNameAndStyleAndLimitsTheSize)
{
    struct Case
    {
        int pointSize; // -1: a size in pixels
        int fallback;
        int expected;
    };
    // Sizes up to 16 pass unchanged and 17 or 72 come down to 16. A font sized in pixels has no
    // point size, so the fallback 9 is taken.
    for (const Case& c :
         {Case{12, 8, 12}, Case{16, 8, 16}, Case{17, 8, 16}, Case{72, 8, 16}, Case{-1, 9, 9}}) {
        SCOPED_TRACE(c.pointSize);
        QFont font("DejaVu Sans Mono");
        if (c.pointSize > 0)
            font.setPointSize(c.pointSize);
        else
            font.setPixelSize(20);
        font.setItalic(true);
        PrintFontChoice choice = ChoiceOfFont(font, c.fallback);
        EXPECT_EQ(choice.Name, "DejaVu Sans Mono");
        EXPECT_EQ(choice.Size, c.expected);
        EXPECT_FALSE(choice.Style.Bold);
        EXPECT_TRUE(choice.Style.Italic);
    }
    // A size from a hand-edited settings file is drawn within the dialog's range.
    EXPECT_EQ(FontOfChoice(PrintFontChoice{"X", 0, {}}).pointSize(), 1);
    // The upper limit is the same 16 points that ChoiceOfFont applies.
    EXPECT_EQ(FontOfChoice(PrintFontChoice{"X", 500, {}}).pointSize(), 16);
}

} // namespace
} // namespace karvel
