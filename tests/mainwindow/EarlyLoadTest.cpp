// The start-up with the phone book read before the window was made: the
// window takes those contacts only when nothing speaks against them, and
// otherwise behaves exactly as when it reads the file itself.
#include "WindowFixture.h"

#include "mainwindow/DetailsTable.h"
#include "mainwindow/EarlyPhonebookLoad.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QTest>
#include <algorithm>

namespace karvel::test {
namespace {

class EarlyLoadTest : public WindowTest
{
protected:
    // Begins the read of the phone book as the program does before its
    // window; with `listFont`, measuring the texts in it.
    void ReadEarly(const QFont* listFont = nullptr)
    {
        early = std::make_unique<EarlyPhonebookLoad>(PhonebookPath(), listFont);
        earlyLoad = early.get();
    }
    // Nothing of the early read can be had any more.
    void ExpectEarlyReadGone()
    {
        ContactList other;
        FileFingerprint noted;
        EXPECT_FALSE(early->Deliver(other, noted, nullptr, 5));
        EXPECT_EQ(other.Count(), 0);
    }
    int CountUpdates() const
    {
        return static_cast<int>(std::count_if(
            trace.begin(), trace.end(), [](const auto& update) { return update.first == 0; }));
    }
    std::unique_ptr<EarlyPhonebookLoad> early;
};

TEST_F(EarlyLoadTest, WindowTakesTheContactsWithTheStatusLineOfALoad)
{
    const std::vector<Contact> contacts = NumberedContacts(300);
    WritePhonebook(contacts);
    WriteSettings("[Window]\nStatus=1\nArrangement=3\n[Update]\nNeedRefresh=0\n");
    ReadEarly();
    TForm1& f = Start();

    ASSERT_EQ(f.Contacts.Count(), 300);
    for (int i : {0, 150, 299}) {
        EXPECT_EQ(f.Contacts.At(i).Name, contacts[static_cast<std::size_t>(i)].Name);
        EXPECT_EQ(f.Contacts.At(i).Notes, contacts[static_cast<std::size_t>(i)].Notes);
    }
    // Not read a second time: a load of its own counts every contact.
    EXPECT_LT(CountUpdates(), 300);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), (std::pair<int, std::string>{1, "Loading phonebook"}));
    EXPECT_EQ(trace.back(), (std::pair<int, std::string>{1, ""}));
    EXPECT_EQ(Panel(0), "300 object(s)");
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(f.Contacts.Focused(), 0);
    EXPECT_EQ(f.Contacts.SelectedCount(), 0);
    EXPECT_EQ(f.ListView1->DetailsView()->currentIndex().row(), 0);
    EXPECT_EQ(f.ViewStyle(), 3);
    EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
    EXPECT_FALSE(f.Contacts.Modified);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The program's early read measures the texts in the font of item views: the
// window fits its columns to those widths, and they stay exact through a
// later delete of the one contact with the widest name.
TEST_F(EarlyLoadTest, WindowTakesTheColumnWidthsMeasuredDuringTheRead)
{
    std::vector<Contact> contacts = NumberedContacts(5000);
    contacts[3210].Name = "A name wider than any other in the list"; // 39, kept whole
    WritePhonebook(contacts);
    WriteSettings("[Window]\nStatus=1\nArrangement=3\n[Update]\nNeedRefresh=0\n");
    const QFont listFont = QApplication::font("QAbstractItemView");
    ReadEarly(&listFont);
    TForm1& f = Start();
    ASSERT_EQ(f.Contacts.Count(), 5000);
    const EarlyColumnFit* fit = early->ColumnFit();
    ASSERT_NE(fit, nullptr);
    // The list's font is the one measured in.
    EXPECT_TRUE(f.ListView1->TakeMeasuredWidest(fit->Advances(), fit->Widest()));

    const std::array<int, 7> taken = f.ListView1->ColumnWidths();
    f.ListView1->FitColumns();
    EXPECT_EQ(f.ListView1->ColumnWidths(), taken);

    int widest = 0;
    while (widest < f.Contacts.Count() && f.Contacts.At(widest).Name != contacts[3210].Name)
        ++widest;
    f.Contacts.Delete(widest);
    // Refitted at once, or by the fit the load posted while the list was
    // hidden (within a third of a second).
    QDeadlineTimer pause(5000);
    while (f.ListView1->ColumnWidths()[0] >= taken[0] && !pause.hasExpired())
        QTest::qWait(10);
    const std::array<int, 7> after = f.ListView1->ColumnWidths();
    EXPECT_LT(after[0], taken[0]);
    f.ListView1->FitColumns();
    EXPECT_EQ(f.ListView1->ColumnWidths(), after);
}

// Only a start in the details style measures during the read; in another
// style the columns are fitted later, off the start-up.
TEST_F(EarlyLoadTest, OnlyAStartInDetailsMeasuresTheColumnsDuringTheRead)
{
    WritePhonebook(NumberedContacts(500));
    const QFont listFont = QApplication::font("QAbstractItemView");
    for (const auto& [style, measured] : {std::pair{3, true}, {0, false}, {2, false}}) {
        WriteSettings("[Window]\nStatus=1\nArrangement=" + std::to_string(style) + "\n");
        const std::unique_ptr<EarlyPhonebookLoad> read =
            EarlyPhonebookLoad::StartUnlessProtected(PhonebookPath(), settingsPath, 0, &listFont);
        ASSERT_NE(read, nullptr);
        ContactList into;
        FileFingerprint noted;
        ASSERT_TRUE(read->Deliver(into, noted, nullptr, 5));
        EXPECT_EQ(read->ColumnFit() != nullptr, measured) << style;
    }
}

TEST_F(EarlyLoadTest, ChangeByAnotherProgramAfterTheEarlyReadIsAskedAboutAtTheClose)
{
    // The file's state was noted before the early read, as before a load of
    // the window's own.
    WritePhonebook({Person("Cy"), Person("Al"), Person("Bob")});
    ReadEarly();
    TForm1& f = Start();
    ASSERT_EQ(f.Contacts.Count(), 3);
    f.byName1->trigger();
    WriteFile(PhonebookPath(), PhonebookBytes({Person("Zed")}));
    boxes.confirmAnswer = false;
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(boxes.Count("Confirm"), 1);
    EXPECT_TRUE(boxes.boxes.back().text.contains(QStringLiteral("changed by another program")));
    EXPECT_EQ(ReadFile(PhonebookPath()), PhonebookBytes({Person("Zed")}));
}

TEST_F(EarlyLoadTest, FileWrittenAfterTheEarlyReadIsReadAgain)
{
    WritePhonebook(NumberedContacts(3));
    ReadEarly();
    early->WaitUntilRead();
    WritePhonebook({Person("New 1"), Person("New 2"), Person("New 3"), Person("New 4")});
    TForm1& f = Start();
    ASSERT_EQ(f.Contacts.Count(), 4);
    EXPECT_EQ(f.Contacts.At(3).Name, "New 4");
    EXPECT_EQ(Panel(0), "4 object(s)");
}

TEST_F(EarlyLoadTest, RefusedStartKeepsNoneOfTheEarlyRead)
{
    WritePhonebook(NumberedContacts(20));
    // Another copy holds the phone book (this process, under another lock
    // object), and the user chooses to quit.
    QLockFile other(QString::fromStdString(PhonebookPath()) + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    boxes.confirmAnswer = false;
    ReadEarly();
    TForm1& f = Start();
    EXPECT_EQ(boxes.Count("Confirm"), 1);
    EXPECT_TRUE(f.StartupRefused);
    EXPECT_EQ(f.Contacts.Count(), 0);
    ExpectEarlyReadGone();
}

TEST_F(EarlyLoadTest, PasswordKeepsTheEarlyReadFromStartingOrBeingUsed)
{
    WritePhonebook(NumberedContacts(20));
    const std::string password = "[Password]\nEnabled=1\nMinimize=0\nCode=\n";
    WriteSettings(password);
    EXPECT_EQ(EarlyPhonebookLoad::StartUnlessProtected(PhonebookPath(), settingsPath, 0), nullptr);
    WriteSettings("[Update]\nNeedRefresh=0\n");
    EXPECT_NE(EarlyPhonebookLoad::StartUnlessProtected(PhonebookPath(), settingsPath, 0), nullptr);
    // A small phone book is left to the window, which counts every contact.
    EXPECT_EQ(EarlyPhonebookLoad::StartUnlessProtected(PhonebookPath(), settingsPath), nullptr);

    // A password set between the early read and the window: the window
    // waits for the entry and has dropped what was read.
    ReadEarly();
    WriteSettings(password);
    TForm1& f = Start();
    EXPECT_EQ(f.Contacts.Count(), 0);
    ExpectEarlyReadGone();
}

// Files the early read leaves to the window: the old layout and a damaged
// file get the window's questions, notices and error reports as ever.
TEST_F(EarlyLoadTest, FilesTheEarlyReadDeclinesTakeTheUsualWay)
{
    std::string version1;
    for (int i = 0; i < 3; ++i) {
        unsigned char record[RecordSize];
        EncodeRecord(Person("Old " + std::to_string(i)), record);
        version1.append(reinterpret_cast<const char*>(record), Version1RecordSize);
    }
    const struct
    {
        std::string bytes;
        std::string box;
        const char* firstStatus;
    } cases[] = {
        {version1, "Information", "Converting phonebook"},
        {PhonebookBytes(NumberedContacts(3)) + "half a record", "ErrorReport", "Loading phonebook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        TearDown();
        boxes.boxes.clear();
        trace.clear();
        WriteFile(PhonebookPath(), c.bytes);
        ReadEarly();
        TForm1& f = Start();
        EXPECT_EQ(boxes.Count(c.box), 1);
        EXPECT_EQ(f.Contacts.Count(), 3);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.front(), (std::pair<int, std::string>{1, c.firstStatus}));
        EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
    }
}

} // namespace
} // namespace karvel::test
