// The real program against a real CardDAV server (Radicale on 127.0.0.1):
// the account set up on the Options page from the server's bare URL, the
// address book chosen from what "Test connection" found, Tools > Synchronize,
// and what the server holds afterwards, read back with curl.
#include "WindowFixture.h"

#include "mainwindow/Program.h"
#include "settings/TOptionsForm.h"
#include "support/RadicaleServer.h"
#include "sync/MemoryCredentialStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <regex>

namespace karvel::test {
namespace {

// A phone's card: a photo, a birthday, a second number and a name in
// letters the phone book keeps only in part.
const std::string PhoneCard = "BEGIN:VCARD\r\n"
                              "VERSION:3.0\r\n"
                              "UID:zoe-from-the-phone\r\n"
                              "N:\xc3\x9cnal;Zo\xc3\xab;;;\r\n"
                              "FN:Zo\xc3\xab \xc3\x9cnal \xe2\x98\x85\r\n"
                              "TEL;TYPE=CELL:+49 170 1111\r\n"
                              "TEL;TYPE=HOME:+49 30 2222\r\n"
                              "BDAY:1990-04-01\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA==\r\n"
                              "END:VCARD\r\n";

class SyncRadicaleWindowTest : public WindowTest
{
protected:
    // Runs `answer` on the next modal dialog of type T, as a user would.
    template <class T> void WhenModal(std::function<void(T&)> answer)
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(*dialog);
            }
        });
        timer->start(5);
    }
    // The whole program in the test's folder, its passwords in `keyring`.
    TForm1Environment ProgramEnvironment(CredentialStore& keyring)
    {
        TForm1Environment env;
        env.ProgramFolder = folder;
        env.SettingsPath = settingsPath;
        env.Boxes = &boxes;
        env.Passwords = &keyring;
        return env;
    }
    static bool Settled(TForm1& form)
    {
        QElapsedTimer clock;
        clock.start();
        while (form.Synchronizing() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !form.Synchronizing();
    }
    // The cards' paths in the address book, from a PROPFIND.
    static std::vector<std::string> CardPaths(const RadicaleServer& server, const std::string& book)
    {
        const RadicaleServer::Answer answer = server.Request("PROPFIND", book, "", {"Depth: 1"});
        std::vector<std::string> paths;
        const std::regex href("<[A-Za-z0-9]*:?href>([^<]*\\.vcf)</[A-Za-z0-9]*:?href>");
        for (std::sregex_iterator it(answer.body.begin(), answer.body.end(), href), end; it != end;
             ++it)
            paths.push_back((*it)[1]);
        return paths;
    }
    std::string LastInformation() const
    {
        for (auto it = boxes.boxes.rbegin(); it != boxes.boxes.rend(); ++it)
            if (it->kind == "Information")
                return it->text.toStdString();
        return {};
    }
};

TEST_F(SyncRadicaleWindowTest, TheProgramSynchronizesWithRadicaleSetUpOnTheOptionsPage)
{
    RadicaleServer server;
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    const std::string book = server.CreateAddressBook("alice", "contacts", "Contacts");
    server.PutCard(book + "zoe.vcf", PhoneCard);
    Contact ann = Person("Ann Able", "Acme", 2);
    ann.Phone = "555-0101";
    WritePhonebook({ann, Person("Bob Baker")});

    MemoryCredentialStore keyring;
    Program program(ProgramEnvironment(keyring));
    TForm1& form = *program.Form1;

    // The user knows the server's name only; the test finds the address book.
    QString found;
    WhenModal<TOptionsForm>([&](TOptionsForm& options) {
        EXPECT_TRUE(options.ShowPage(QStringLiteral("Synchronize")));
        options.Edit(24)->setText(QString::fromStdString(server.BaseUrl()));
        options.Edit(25)->setText(QStringLiteral("alice"));
        options.Edit(26)->setText(QString::fromStdString(server.Password("alice")));
        QSignalSpy tested(&options, &TOptionsForm::ConnectionTested);
        options.Button(6)->click();
        EXPECT_TRUE(tested.wait(30000));
        found = options.Label(19)->text();
        QComboBox* books = options.ComboBox(4);
        if (books->count() == 1)
            books->activated(0);
        options.Button1()->click();
    });
    form.Options1->trigger();
    EXPECT_EQ(found.toStdString(), "Connected. Address books found: Contacts (" + book +
                                       "). Choose the one to synchronize with.");
    EXPECT_EQ(program.Config.SyncUrl, book);
    EXPECT_EQ(keyring.ReadPassword(book, "alice"), server.Password("alice"));

    form.Synchronize1->trigger();
    ASSERT_TRUE(Settled(form));
    EXPECT_EQ(LastInformation(),
              "The phone book is synchronized with the address book.\n\nUploaded: 2\n"
              "Taken from the server: 1\nDeleted here: 0\nDeleted on the server: 0\nConflicts: 0");
    std::vector<std::string> names;
    for (int i = 0; i < form.Contacts.Count(); ++i)
        names.push_back(form.Contacts.At(i).Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann Able", "Bob Baker", "\xdcnal Zo\xeb"}));
    const std::vector<std::string> paths = CardPaths(server, book);
    ASSERT_EQ(paths.size(), 3u);
    std::string annCard;
    for (const std::string& path : paths)
        if (path.find("zoe.vcf") == std::string::npos) {
            const std::string card = server.GetCard(path);
            if (card.find("Able") != std::string::npos)
                annCard = card;
        }
    EXPECT_NE(annCard.find("555-0101"), std::string::npos) << annCard;
    EXPECT_NE(annCard.find("Acme"), std::string::npos) << annCard;

    // A new number for Zoë typed here reaches her card, and all the rest
    // of it stays as the phone made it.
    for (int i = 0; i < form.Contacts.Count(); ++i)
        if (form.Contacts.At(i).Name == "\xdcnal Zo\xeb")
            form.Contacts.At(i).Phone = "+49 170 9999";
    form.Contacts.Modified = true;
    form.Synchronize1->trigger();
    ASSERT_TRUE(Settled(form));
    EXPECT_NE(LastInformation().find("Uploaded: 1\nTaken from the server: 0\n"), std::string::npos)
        << LastInformation();
    const std::string zoeCard = server.GetCard(book + "zoe.vcf");
    EXPECT_NE(zoeCard.find("+49 170 9999"), std::string::npos) << zoeCard;
    EXPECT_EQ(zoeCard.find("+49 170 1111"), std::string::npos) << zoeCard;
    for (const char* kept :
         {"FN:Zo\xc3\xab \xc3\x9cnal \xe2\x98\x85", "N:\xc3\x9cnal;Zo\xc3\xab;;;",
          "BDAY:1990-04-01", "+49 30 2222", "/9j/4AAQSkZJRgABAQAAAQABAAD"})
        EXPECT_NE(zoeCard.find(kept), std::string::npos) << kept << "\n" << zoeCard;

    // The settings name the account; the password stays out of them.
    ASSERT_TRUE(form.close());
    const std::string settingsText = ReadFile(settingsPath);
    EXPECT_NE(settingsText.find("[Sync]\nUrl=" + book + "\nUser=alice\n"), std::string::npos)
        << settingsText;
    EXPECT_EQ(settingsText.find(server.Password("alice")), std::string::npos);
}

// A self-signed certificate: "Test connection" shows its fingerprint, the
// user accepts it, and the sync then trusts exactly that certificate.
TEST_F(SyncRadicaleWindowTest, ASelfSignedServerIsTrustedOnceItsFingerprintIsConfirmed)
{
    RadicaleServer::Options tls;
    tls.tls = true;
    RadicaleServer server(tls);
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    const std::string book = server.CreateAddressBook("alice", "contacts");
    WritePhonebook({Person("Ann Able")});
    MemoryCredentialStore keyring;
    Program program(ProgramEnvironment(keyring));
    TForm1& form = *program.Form1;

    QString found;
    WhenModal<TOptionsForm>([&](TOptionsForm& options) {
        options.ShowPage(QStringLiteral("Synchronize"));
        options.Edit(24)->setText(QString::fromStdString(book));
        options.Edit(25)->setText(QStringLiteral("alice"));
        options.Edit(26)->setText(QString::fromStdString(server.Password("alice")));
        QSignalSpy tested(&options, &TOptionsForm::ConnectionTested);
        options.Button(6)->click();
        EXPECT_TRUE(tested.wait(30000));
        found = options.Label(19)->text();
        options.Button1()->click();
    });
    form.Options1->trigger();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].kind, "Confirm");
    EXPECT_TRUE(boxes.boxes[0].text.contains(
        QString::fromStdString("fingerprint is:\n\n" + server.CertificateSha256() + "\n")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(found.toStdString(), "Connected: the URL is the address book \"contacts\".");
    EXPECT_EQ(program.Config.SyncTrustedCertificate, server.CertificateSha256());

    form.Synchronize1->trigger();
    ASSERT_TRUE(Settled(form));
    EXPECT_EQ(LastInformation().rfind("The phone book is synchronized with the address book.\n\n"
                                      "Uploaded: 1\n",
                                      0),
              0u)
        << LastInformation();
    EXPECT_EQ(CardPaths(server, book).size(), 1u);
    EXPECT_EQ(boxes.Count("Confirm"), 1); // asked once only
    ASSERT_TRUE(form.close());
}

} // namespace
} // namespace karvel::test
