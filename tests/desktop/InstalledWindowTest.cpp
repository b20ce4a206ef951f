// The main window of an installed program: its phone book and picture
// strips in a data folder apart from the program, the About box naming the
// phone book, the import of a file named on the command line, and the
// Options dialog's choice of how to dial.
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "mainwindow/Program.h"
#include "mainwindow/TAboutDialog.h"
#include "mainwindow/WindowFixture.h"
#include "settings/TOptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace karvel::test {
namespace {

mode_t ModeOf(const QString& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class InstalledWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.path() + QStringLiteral("/usr/bin");
        data = dir.path() + QStringLiteral("/home/.local/share/karvel");
        ASSERT_TRUE(QDir().mkpath(program));
    }
    void TearDown() override
    {
        if (form)
            form->hide();
    }

    TForm1& Start()
    {
        TForm1Environment env;
        env.ProgramFolder = program;
        env.PhonebookFolder = data;
        env.HelpFilePath = dir.path() + QStringLiteral("/usr/share/karvel/KRV36.HLP");
        env.SettingsPath = (dir.path() + QStringLiteral("/KRV36.INI")).toStdString();
        env.Boxes = &boxes;
        form = std::make_unique<TForm1>(settings, env);
        QApplication::processEvents();
        return *form;
    }

    QTemporaryDir dir;
    QString program, data;
    Settings settings;
    RecordingBoxes boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(InstalledWindow, ThePhonebookIsSavedInTheDataFolderMadeForTheOwnerOnly)
{
    // A phone book beside the program belongs to nobody here.
    WriteFile((program + QStringLiteral("/KRV36.KRV")).toStdString(),
              PhonebookBytes({Person("X")}));
    TForm1& f = Start();
    EXPECT_EQ(f.PhonebookPath, data + QStringLiteral("/KRV36.KRV"));
    EXPECT_EQ(f.HelpFilePath, dir.path() + QStringLiteral("/usr/share/karvel/KRV36.HLP"));
    EXPECT_EQ(f.Contacts.Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(data)); // nothing is made before a save

    f.Save1Click(); // an empty list saves nothing, and makes no folder
    EXPECT_FALSE(QFileInfo::exists(data));
    f.Contacts.Add(Person("Ada"));
    f.Save1Click();
    EXPECT_EQ(ReadFile((data + QStringLiteral("/KRV36.KRV")).toStdString()),
              PhonebookBytes({Person("Ada")}));
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(dir.path() + QStringLiteral("/home/.local")), 0700u);
    EXPECT_EQ(ReadFile((program + QStringLiteral("/KRV36.KRV")).toStdString()),
              PhonebookBytes({Person("X")}));

    // The next start reads it from there.
    form.reset();
    TForm1& again = Start();
    ASSERT_EQ(again.Contacts.Count(), 1);
    EXPECT_EQ(again.Contacts.At(0).Name, "Ada");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(InstalledWindow, AShutdownSaveMakesTheFolderAndAnUnmakeableOneIsReported)
{
    TForm1& f = Start();
    f.Contacts.Add(Person("Bob"));
    f.Contacts.Modified = true;
    ASSERT_TRUE(f.close());
    EXPECT_EQ(ReadFile((data + QStringLiteral("/KRV36.KRV")).toStdString()),
              PhonebookBytes({Person("Bob")}));

    // A file in the way of the folder: the error is shown and the window stays.
    form.reset();
    data = dir.path() + QStringLiteral("/blocked/karvel");
    WriteFile((dir.path() + QStringLiteral("/blocked")).toStdString(), "not a folder");
    TForm1& g = Start();
    g.Contacts.Add(Person("Cy"));
    g.Contacts.Modified = true;
    EXPECT_FALSE(g.close());
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Path not found"));
    EXPECT_TRUE(g.Contacts.Modified);
    g.Contacts.Modified = false; // let the fixture close it
}

TEST_F(InstalledWindow, PictureStripsFollowThePhonebookFolder)
{
    // A one-picture small icon strip, red, in the data folder; another
    // beside the program that must be ignored.
    ASSERT_TRUE(QDir().mkpath(data));
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(data + QStringLiteral("/SmallIcons.BMP"), "BMP"));
    QImage blue(32, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(program + QStringLiteral("/SmallIcons.BMP"), "BMP"));
    TForm1& f = Start();
    ASSERT_EQ(f.SmallIcons.Count(), 1);
    EXPECT_EQ(f.SmallIcons.Picture(0).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(f.LargeIcons.Count(), 15); // still built in
}

TEST_F(InstalledWindow, TheAboutBoxSaysWhereThePhonebookIsKept)
{
    TForm1& f = Start();
    f.AboutDialog = new TAboutDialog(nullptr, &f);
    QTimer::singleShot(0, f.AboutDialog, [&f] { f.AboutDialog->Button1Click(); });
    f.About1Click();
    EXPECT_EQ(f.AboutDialog->PhonebookPlace()->text(),
              QStringLiteral("Phone book: ") + data + QStringLiteral("/KRV36.KRV"));
}

TEST_F(InstalledWindow, AFileOfTheCommandLineIsImportedByItsExtension)
{
    struct Case
    {
        const char* name;
        const char* content;
        const char* expectedName; // empty: refused with an error box
    };
    const Case cases[] = {
        {"people.csv", "\"Ada\",\"Engines\"\r\n", "Ada"},
        {"PEOPLE.TSV", "\"Bob\"\t\"Mills\"\r\n", "Bob"},
        {"notes.txt", "\"Cy\",\"x\"\r\n", ""},
        {"no-extension", "\"Di\",\"x\"\r\n", ""},
    };
    TForm1& f = Start();
    for (const Case& c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        WriteFile(path.toStdString(), c.content);
        const int before = f.Contacts.Count();
        boxes.boxes.clear();
        f.RunCommand([&] { f.ImportFromCommandLine(path); });
        if (*c.expectedName) {
            ASSERT_EQ(f.Contacts.Count(), before + 1) << c.name;
            EXPECT_EQ(f.Contacts.At(before).Name, c.expectedName);
            EXPECT_TRUE(boxes.boxes.empty()) << c.name;
        } else {
            EXPECT_EQ(f.Contacts.Count(), before) << c.name;
            ASSERT_EQ(boxes.Count("Error"), 1) << c.name;
            EXPECT_EQ(boxes.boxes[0].text,
                      QStringLiteral("Unable to import \"") + path + QStringLiteral("\"."));
        }
    }
    // A missing file is the import's own file error.
    boxes.boxes.clear();
    f.RunCommand([&] { f.ImportFromCommandLine(dir.path() + QStringLiteral("/gone.csv")); });
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("File not found"));
}

TEST_F(InstalledWindow, TheOptionsDialogChoosesHowToDial)
{
    TForm1& f = Start();
    TOptionsForm options(settings, f.PrintColumns, f.SmallFolders, nullptr, &f);
    QComboBox* through = options.ComboBox(3);
    ASSERT_NE(through, nullptr);
    ASSERT_EQ(through->count(), 2);
    EXPECT_EQ(through->itemText(0), QStringLiteral("the modem on the chosen port"));
    EXPECT_EQ(through->itemText(1), QStringLiteral("the desktop's phone program (tel: link)"));
    EXPECT_EQ(options.Label(15)->text(), QStringLiteral("Dial through:"));

    for (bool desktop : {true, false}) {
        settings.DialEnabled = true;
        options.FormShow();
        EXPECT_EQ(through->currentIndex(), desktop ? 0 : 1);
        EXPECT_TRUE(through->isEnabled());
        EXPECT_FALSE(options.Button1()->isEnabled());
        through->setCurrentIndex(desktop ? 1 : 0);
        EXPECT_TRUE(options.Button1()->isEnabled()); // a change enables OK
        options.Button1Click();
        EXPECT_EQ(settings.DialThroughDesktop, desktop);
    }

    // It goes with the other modem controls.
    options.FormShow();
    options.CheckBox(3)->click();
    EXPECT_FALSE(through->isEnabled());
    EXPECT_FALSE(options.Label(15)->isEnabled());
    options.CheckBox(3)->click();
    EXPECT_TRUE(through->isEnabled());
}

// The offscreen platform has no desktop to hand links to, which makes it
// the desktop that refuses: the error box names the link, as the clips do.
TEST(DialThroughTheDesktop, ALinkTheDesktopCannotOpenIsReported)
{
    QTemporaryDir dir;
    RecordingBoxes boxes;
    TForm1Environment env;
    env.ProgramFolder = dir.path();
    env.SettingsPath = (dir.path() + QStringLiteral("/KRV36.INI")).toStdString();
    env.Boxes = &boxes;
    Program program(env);
    TForm1& form = *program.Form1;
    form.Config.DialEnabled = true;
    form.Config.DialThroughDesktop = true;
    form.Config.OutsideLine = "0,";
    Contact ada = Person("Ada");
    ada.Phone = "555 12";
    form.Contacts.Add(ada);
    form.Contacts.SetSelected(0, true);
    form.ExplorerButton5->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "Error");
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Unable to run \"tel:0%2C55512\"."));
    EXPECT_FALSE(form.DialForm->Dialer->IsOpen());
    EXPECT_FALSE(form.DialForm->isVisible());
    form.hide();
}

} // namespace
} // namespace karvel::test
