// What the window makes of files it cannot fully trust at start-up: a phone
// book whose layout the missing settings file no longer tells, a settings
// file of absurd size, and a window record of absurd numbers.
#include "mainwindow/WindowFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::test {
namespace {

// Contacts with nearly full fields, as a long-used phone book holds them.
std::vector<Contact> FullContacts(int count)
{
    auto fill = [](std::string text, std::size_t capacity) {
        while (text.size() < capacity - 2)
            text += static_cast<char>('a' + text.size() % 26);
        return text;
    };
    std::vector<Contact> contacts;
    for (int i = 0; i < count; ++i) {
        Contact c = Person(fill("Person " + std::to_string(i), 40), fill("Company", 40), i % 6);
        c.Phone = fill("555", 20);
        c.Fax = fill("556", 20);
        c.EMail = fill("p@", 40);
        c.Address = fill("Street", 80);
        c.Notes = fill("Notes", 120);
        contacts.push_back(c);
    }
    return contacts;
}

std::string Version1Bytes(const std::vector<Contact>& contacts)
{
    std::string bytes;
    for (const Contact& c : contacts)
        bytes += PhonebookBytes({c}).substr(0, Version1RecordSize);
    return bytes;
}

class StartUpGuesses : public WindowTest
{
protected:
    // Starts on the phone book `bytes` with no settings file, as after a lost
    // or new configuration folder: NeedRefresh is on.
    TForm1& StartWithoutSettings(const std::string& bytes)
    {
        if (form) {
            form->hide();
            form.reset();
        }
        ::unlink(settingsPath.c_str());
        boxes.boxes.clear();
        settings = Settings{};
        WriteFile(PhonebookPath(), bytes);
        return Start();
    }
};

TEST_F(StartUpGuesses, ACurrentPhonebookStaysCurrentWithoutASettingsFile)
{
    // 247 contacts are 90,896 bytes, as many as 368 records of version 1;
    // three stray bytes fit neither layout.
    const struct
    {
        std::vector<Contact> contacts;
        std::string strayBytes;
    } cases[] = {
        {NumberedContacts(247), ""}, {FullContacts(247), ""}, {NumberedContacts(247), "xyz"}};
    for (const auto& c : cases) {
        const std::string bytes = PhonebookBytes(c.contacts) + c.strayBytes;
        SCOPED_TRACE(bytes.size());
        TForm1& f = StartWithoutSettings(bytes);
        EXPECT_EQ(boxes.Count("Information"), 0);
        EXPECT_EQ(boxes.Count("Confirm"), 0);
        ASSERT_EQ(f.Contacts.Count(), 247);
        EXPECT_EQ(f.Contacts.At(5), c.contacts[5]);
        EXPECT_FALSE(f.Contacts.Modified);
        ASSERT_TRUE(CloseWindow());
        EXPECT_TRUE(ReadFile(PhonebookPath()) == bytes) << "the phone book was rewritten";
    }
}

TEST_F(StartUpGuesses, AVersion1PhonebookIsStillConvertedWithoutASettingsFile)
{
    // 368 old records: the length fits both layouts, the records only theirs.
    const std::vector<Contact> old = FullContacts(368);
    TForm1& f = StartWithoutSettings(Version1Bytes(old));
    EXPECT_EQ(boxes.Count("Confirm"), 0);
    ASSERT_EQ(boxes.Count("Information"), 1);
    ASSERT_EQ(f.Contacts.Count(), 368);
    EXPECT_EQ(f.Contacts.At(7).Name, old[7].Name);
    EXPECT_EQ(f.Contacts.At(7).Category, old[7].Category + 8);
    EXPECT_TRUE(f.Contacts.Modified);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 368u * RecordSize);
}

TEST_F(StartUpGuesses, AConversionThatIsOnlyAGuessWaitsForTheUsersYes)
{
    // Three old records, one with a length byte beyond its field: the length
    // fits version 1 only, but neither layout reads cleanly.
    std::string bytes = Version1Bytes(FullContacts(3));
    bytes[Version1RecordSize + 1] = static_cast<char>(0xFF);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        boxes.confirmAnswer = yes;
        TForm1& f = StartWithoutSettings(bytes);
        ASSERT_EQ(boxes.Count("Confirm"), 1);
        EXPECT_TRUE(
            boxes.boxes[0].text.contains("\"" + QString::fromStdString(PhonebookPath()) + "\""))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.Count("Information"), yes ? 1 : 0);
        EXPECT_EQ(f.Contacts.Modified, yes);
        if (yes) {
            ASSERT_EQ(f.Contacts.Count(), 3);
            EXPECT_EQ(f.Contacts.At(1).Name.size(), 40u); // the length read as the capacity
        } else {
            // Read as it is: two whole records and the error of the rest.
            EXPECT_EQ(f.Contacts.Count(), 2);
            EXPECT_EQ(boxes.Count("ErrorReport"), 1);
        }
        ASSERT_TRUE(CloseWindow());
        const std::string after = ReadFile(PhonebookPath());
        if (yes)
            EXPECT_EQ(after.size(), 3u * RecordSize);
        else
            EXPECT_TRUE(after == bytes) << "the phone book was rewritten";
    }
}

TEST_F(StartUpGuesses, AnOversizedSettingsFileIsReportedAndSetAside)
{
    WriteSettings("[Password]\nEnabled=1\n[Run]\nMail=mine\n");
    ASSERT_EQ(::truncate(settingsPath.c_str(), 64LL << 20), 0); // sparse, 64 MiB
    WritePhonebook(NumberedContacts(2));
    TForm1& f = Start();
    ASSERT_EQ(boxes.Count("Error"), 1);
    EXPECT_EQ(boxes.boxes[0].text,
              "KRV36.INI is larger than 1 MiB, so it cannot be a settings file of this program "
              "and was not read: the default settings apply. When the settings are saved, the "
              "file is kept as KRV36.INI.damaged.");
    EXPECT_EQ(f.Contacts.Count(), 2);
    EXPECT_EQ(settings.MailProgram, "");
    ASSERT_TRUE(CloseWindow());
    struct stat st
    {
    };
    ASSERT_EQ(::stat((settingsPath + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 64LL << 20);
    ASSERT_EQ(::stat(settingsPath.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 4096);
}

// Numbers at the ends of int must not overflow anywhere on the way to the
// window (the sanitizer build aborts on that), and the window ends up where
// the screens can show it.
TEST_F(StartUpGuesses, AWindowRecordOfAbsurdNumbersIsClampedToTheScreens)
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    ASSERT_FALSE(desktop.isEmpty());
    for (const char* value : {"2147483647", "-2147483648", "0x7fffffff"}) {
        SCOPED_TRACE(value);
        if (form) {
            form->hide();
            form.reset();
        }
        const std::string v = value;
        WriteSettings("[Window]\nStatus=1\nTop=" + v + "\nLeft=" + v + "\nWidth=" + v +
                      "\nHeight=" + v + "\n[Update]\nNeedRefresh=0\n");
        WritePhonebook(NumberedContacts(1));
        TForm1& f = Start();
        const QRect bounds = f.geometry();
        EXPECT_LE(bounds.width(), desktop.width());
        EXPECT_LE(bounds.height(), desktop.height());
        EXPECT_TRUE(desktop.intersects(bounds))
            << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x" << bounds.height();
        ASSERT_TRUE(CloseWindow());
    }
}

} // namespace
} // namespace karvel::test
