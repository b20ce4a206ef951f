// The Options dialog's Synchronize page: what it shows and stores, where the
// password goes (the keyring, never the settings), and what "Test connection"
// reports for each kind of answer.
#include "OptionsFixture.h"
#include "ProtectionFixture.h"

#include "support/FakeKeyring.h"

#include <QSignalSpy>

#include <mutex>
#include <vector>

namespace karvel {
namespace {

using test::FakeKeyring;
using test::OptionsFixture;
using test::RecordingBoxes;

struct SyncPageFixture : OptionsFixture
{
    FakeKeyring Keyring;
    RecordingBoxes Boxes;
    bool AcceptCertificate = true;
    // What the tester saw and what it answers, by call.
    std::mutex Guard;
    std::vector<CardDavAccount> Tried;
    std::vector<ConnectionCheck> Answers;

    SyncPageFixture()
    {
        Config.SyncUrl = "https://dav.example/u/";
        Config.SyncUser = "ann";
        Config.SyncAutomatically = false;
        Make();
        Form->SetSyncServices(
            &Keyring,
            [this](const CardDavAccount& account) {
                std::lock_guard lock(Guard);
                Tried.push_back(account);
                const std::size_t n = Tried.size() - 1;
                return n < Answers.size() ? Answers[n] : Answers.back();
            },
            &Boxes);
    }
    QLineEdit* Url() { return Form->Edit(24); }
    QLineEdit* User() { return Form->Edit(25); }
    QLineEdit* Password() { return Form->Edit(26); }
    QString Result() { return Form->Label(19)->text(); }
    // Presses "Test connection" and waits for the page to show the answer.
    void Test()
    {
        QSignalSpy done(Form.get(), &TOptionsForm::ConnectionTested);
        Click(Form->Button(6));
        ASSERT_TRUE(done.count() > 0 || done.wait(5000));
        EXPECT_FALSE(Form->TestingConnection());
    }
};

TEST(SyncPage, ShowsTheSettingsAndStoresThePasswordInTheKeyringOnly)
{
    SyncPageFixture f;
    f.Keyring.Passwords[{"https://dav.example/u/", "ann"}] = "old secret";
    TOptionsForm& form = f.Open();
    EXPECT_EQ(f.Url()->text(), "https://dav.example/u/");
    EXPECT_EQ(f.User()->text(), "ann");
    EXPECT_TRUE(f.Password()->text().isEmpty()); // never shown
    EXPECT_EQ(f.Password()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.CheckBox(11)->isChecked());
    EXPECT_FALSE(f.OKEnabled());

    // Each control of the page enables OK.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { f.Type(f.Url(), "x"); }, [&] { f.Type(f.User(), "x"); },
             [&] { f.Type(f.Password(), "x"); }, [&] { f.Click(form.CheckBox(11)); }}) {
        form.hide();
        f.Open();
        change();
        EXPECT_TRUE(f.OKEnabled());
    }

    // OK with the password left empty keeps the stored one.
    form.hide();
    f.Open();
    f.Retype(f.Url(), " https://cloud.example/dav/ ");
    f.Click(form.CheckBox(11));
    form.Button1()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(f.Config.SyncUrl, "https://cloud.example/dav/");
    EXPECT_TRUE(f.Config.SyncAutomatically);
    EXPECT_EQ(f.Keyring.Passwords.size(), 1u);

    // A typed password goes to the keyring under the server and user, and
    // leaves the entry.
    f.Open();
    f.Retype(f.User(), "J\u00f6rg");
    f.Type(f.Password(), "n\u00e9w s3cret");
    form.Button1()->click();
    EXPECT_EQ(f.Config.SyncUser, "J\xc3\xb6rg");
    EXPECT_EQ((f.Keyring.Passwords[{"https://cloud.example/dav/", "J\xc3\xb6rg"}]),
              "n\xc3\xa9w s3cret");
    EXPECT_TRUE(f.Password()->text().isEmpty());

    // Cancel stores nothing, the password included.
    f.Open();
    f.Retype(f.Url(), "https://elsewhere/");
    f.Type(f.Password(), "dropped");
    form.Button2()->click();
    EXPECT_EQ(f.Config.SyncUrl, "https://cloud.example/dav/");
    EXPECT_EQ(f.Keyring.Passwords.size(), 2u);
}

TEST(SyncPage, APasswordTypedIntoTheUrlGoesToTheKeyringNotTheSettings)
{
    SyncPageFixture f;
    TOptionsForm& form = f.Open();
    f.Retype(f.Url(), "https://bob:s%40cret@dav.example/u/");
    f.User()->clear();
    form.Button1()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(f.Config.SyncUrl, "https://dav.example/u/");
    EXPECT_EQ(f.Config.SyncUser, "bob");
    EXPECT_EQ((f.Keyring.Passwords[{"https://dav.example/u/", "bob"}]), "s@cret");
}

TEST(SyncPage, AKeyringThatCannotBeReachedKeepsTheDialogOpenWithNothingStored)
{
    SyncPageFixture f;
    f.Keyring.Unreachable = true;
    TOptionsForm& form = f.Open();
    f.Retype(f.Url(), "https://new.example/");
    f.Type(f.Password(), "pw");
    form.Button1()->click();
    ASSERT_EQ(f.Boxes.Shown.size(), 1);
    EXPECT_EQ(f.Boxes.Shown[0].toStdString(),
              "Error: The password could not be kept in the keyring: no keyring is running on "
              "this desktop.\n\nNothing was changed. Leave the password empty to keep the other "
              "settings.");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.TabbedNotebook1()->tabText(form.TabbedNotebook1()->currentIndex()),
              "Synchronize");
    EXPECT_EQ(f.Config.SyncUrl, "https://dav.example/u/");
    EXPECT_EQ(f.Password()->text(), "pw");

    // Without a password the other settings are stored as usual.
    f.Password()->clear();
    form.Button1()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(f.Config.SyncUrl, "https://new.example/");
}

TEST(SyncPage, TestConnectionSaysWhatItFound)
{
    ConnectionCheck book;
    book.Reached = true;
    book.UrlIsAddressBook = true;
    book.AddressBooks = {{"https://dav.example/u/contacts/", "Contacts"}};
    ConnectionCheck server;
    server.Reached = true;
    server.AddressBooks = {{"https://dav.example/u/contacts/", "Contacts"},
                           {"https://dav.example/u/work/", ""}};
    ConnectionCheck none;
    none.Reached = true;
    ConnectionCheck refused;
    refused.Error = "wrong user name or password (401 Unauthorized)";
    struct Case
    {
        ConnectionCheck answer;
        QString shown;
        int choices;
    } cases[] = {
        {book, "Connected: the URL is the address book \"Contacts\".", 0},
        {server,
         "Connected. Address books found: Contacts (https://dav.example/u/contacts/), "
         "https://dav.example/u/work/. Choose the one to synchronize with.",
         2},
        {none, "Connected, but the server offers no address book to this user.", 0},
        {refused, "The connection failed: wrong user name or password (401 Unauthorized).", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        SyncPageFixture f;
        f.Keyring.Passwords[{"https://dav.example/u/", "ann"}] = "stored";
        f.Answers = {c.answer};
        f.Open();
        f.Test();
        EXPECT_EQ(f.Result(), c.shown);
        ASSERT_EQ(f.Tried.size(), 1u);
        // The entry is empty: the keyring's password is tried.
        EXPECT_EQ(f.Tried[0].password, "stored");
        EXPECT_EQ(f.Tried[0].user, "ann");
        QComboBox* found = f.Form->ComboBox(4);
        EXPECT_EQ(found->isVisible(), c.choices > 0);
        EXPECT_EQ(found->count(), c.choices);
        if (c.choices > 0) {
            // Choosing one puts its URL into the entry; OK stores it.
            found->activated(1);
            EXPECT_EQ(f.Url()->text(), "https://dav.example/u/work/");
            EXPECT_TRUE(f.OKEnabled());
        }
    }

    // A typed password is tried instead of the stored one; without a URL
    // nothing is tried.
    SyncPageFixture f;
    f.Answers = {book};
    f.Open();
    f.Type(f.Password(), "typed");
    f.Test();
    EXPECT_EQ(f.Tried.at(0).password, "typed");
    f.Url()->clear();
    f.Test();
    EXPECT_EQ(f.Result(), "Enter the URL of the address book or the server.");
    EXPECT_EQ(f.Tried.size(), 1u);
}

TEST(SyncPage, AnUntrustedCertificateIsTrustedOnlyByItsConfirmedFingerprint)
{
    ConnectionCheck untrusted;
    untrusted.Error = "certificate not trusted";
    untrusted.UntrustedCertificate = "AB:CD:EF";
    ConnectionCheck reached;
    reached.Reached = true;
    reached.UrlIsAddressBook = true;
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        SyncPageFixture f;
        f.Answers = {untrusted, reached};
        RecordingBoxes* boxes = &f.Boxes;
        struct Answering final : MessageBoxes
        {
            RecordingBoxes& inner;
            bool yes;
            Answering(RecordingBoxes& i, bool y) : inner(i), yes(y) {}
            void Error(QWidget* p, const QString& t) override { inner.Error(p, t); }
            void Information(QWidget* p, const QString& t) override { inner.Information(p, t); }
            bool Confirm(QWidget* p, const QString& t) override
            {
                inner.Confirm(p, t);
                return yes;
            }
            void ErrorReport(QWidget* p, const QString& t) override { inner.ErrorReport(p, t); }
        } answering(*boxes, accept);
        f.Form->SetSyncServices(
            &f.Keyring,
            [&f](const CardDavAccount& account) {
                std::lock_guard lock(f.Guard);
                f.Tried.push_back(account);
                return f.Answers[std::min<std::size_t>(f.Tried.size() - 1, 1)];
            },
            &answering);
        f.Open();
        QSignalSpy done(f.Form.get(), &TOptionsForm::ConnectionTested);
        f.Click(f.Form->Button(6));
        ASSERT_TRUE(done.wait(5000));
        ASSERT_EQ(boxes->Shown.size(), 1);
        EXPECT_TRUE(boxes->Shown[0].contains("SHA-256 fingerprint is:\n\nAB:CD:EF\n"));
        if (accept) {
            // Tried again with the certificate, and OK stores it.
            ASSERT_EQ(f.Tried.size(), 2u);
            EXPECT_EQ(f.Tried[1].trustedCertificateSha256, "AB:CD:EF");
            EXPECT_EQ(f.Result(), "Connected: the URL is an address book.");
            f.Form->Button1()->click();
            EXPECT_EQ(f.Config.SyncTrustedCertificate, "AB:CD:EF");
        } else {
            EXPECT_EQ(f.Tried.size(), 1u);
            EXPECT_EQ(f.Result(),
                      "The connection failed: the server's certificate is not trusted.");
            f.Form->Button1()->setEnabled(true);
            f.Form->Button1()->click();
            EXPECT_TRUE(f.Config.SyncTrustedCertificate.empty());
        }
    }
}

} // namespace
} // namespace karvel
