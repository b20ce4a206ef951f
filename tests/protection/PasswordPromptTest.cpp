// The password entry and the prompt on their own: what typing turns into,
// and which ways of closing the prompt count as a right entry.
#include "ProtectionFixture.h"

#include "protection/PasswordEdit.h"
#include "protection/TPasswordForm.h"
#include "settings/Password.h"
#include "settings/Settings.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace karvel {
namespace {

using test::WhenModal;

// Covers the entry field and the prompt without a main window around them. The first table feeds
// text straight into a PasswordEdit and compares what it holds and what it shows. The second
// stores a password code in Settings, answers the prompt from inside its own modal loop and
// compares the result of Ask(). Since Ask() does not return until the prompt has been answered,
// the answer has to be set up with WhenModal beforehand.
struct UpperCase
{
    const char* name;
    QString typed;
    QString held;
};

class PasswordEditUpper : public ::testing::TestWithParam<UpperCase>
{
};

TEST_P(PasswordEditUpper, LettersTurnIntoCodePageCapitalsAsTheyArrive)
{
    const UpperCase& c = GetParam();
    PasswordEdit edit;
    edit.insert(c.typed); // what typing and pasting go through
    EXPECT_EQ(edit.text(), c.held);
    // One star for each unit of the converted text, not of the typed one: the emoji is two UTF-16
    // units in a QString but is held as a single "?", so "a😀b" shows three stars.
    EXPECT_EQ(edit.displayText(), QString(edit.text().size(), QLatin1Char('*')));
}

// A plain QString::toUpper() would fail here: it turns ß into "SS" and µ into the Greek capital
// Mu, while both must stay as they are. A letter outside the code page becomes "?" even where
// Unicode has a capital for it, as with ł.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordEditUpper,
    ::testing::Values(
        UpperCase{"Ascii", "secret 12!", "SECRET 12!"},
        UpperCase{"Accented", QString::fromUtf8("éàçñø"), QString::fromUtf8("ÉÀÇÑØ")},
        UpperCase{"HighLetters", QString::fromUtf8("ÿšžœ"), QString::fromUtf8("ŸŠŽŒ")},
        UpperCase{"NoCapital", QString::fromUtf8("ßµ÷"), QString::fromUtf8("ßµ÷")},
        UpperCase{"OutsideCodePage", QString::fromUtf8("łx"), QStringLiteral("?X")},
        UpperCase{"OutsideBasicPlane", QString::fromUtf8("a😀b"), QStringLiteral("A?B")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordEdit, TypedKeysArriveAsCapitalsWithTheCursorInPlace)
{
    PasswordEdit edit;
    QTest::keyClicks(&edit, "ab");
    // With the cursor moved to the front, x lands before AB and the cursor must stop at 1.
    // Converting by way of setText() would send it to the end, at 3.
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClicks(&edit, "x");
    EXPECT_EQ(edit.text(), QStringLiteral("XAB"));
    EXPECT_EQ(edit.cursorPosition(), 1);
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit.displayText(), QStringLiteral("***"));
}

TEST(PasswordPrompt, IsAFixedBoxWithOnlyOKAndNoCloseBox)
{
    Settings settings;
    TPasswordForm prompt(settings);
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Karvel"));
    EXPECT_EQ(prompt.Label1()->text(), QStringLiteral("Please enter password:"));
    EXPECT_EQ(prompt.Button1()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(prompt.Button1()->isDefault());
    // findChildren searches the whole tree of the dialog, so a Cancel button nested in some layout
    // widget would be counted too.
    EXPECT_EQ(prompt.findChildren<QPushButton*>().size(), 1);
    EXPECT_FALSE(prompt.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(prompt.windowFlags() & Qt::WindowSystemMenuHint);
    // Equal minimum and maximum sizes are what makes the box fixed; the width and height below are
    // lower bounds only.
    EXPECT_EQ(prompt.minimumSize(), prompt.maximumSize());
    EXPECT_GE(prompt.width(), 181);
    EXPECT_GE(prompt.height(), 97);
}

// EscThenOK is two steps: Esc must leave the prompt open, and the OK after it still decides.
enum class Finish { OK, Enter, CloseRequest, EscThenOK };

struct PromptCase
{
    const char* name;
    const char* storedPlain; // nullptr: the digest of `digestOf`
    // Read only when storedPlain is nullptr, and then it must be given. An empty storedPlain is
    // not nullptr: EmptyLegacyValue stores an empty code and makes no digest.
    const char* digestOf;
    const char* typed;
    Finish finish;
    bool accepted;
};

class PromptAnswers : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(PromptAnswers, OnlyTheRightEntryThroughOKOpens)
{
    const PromptCase& c = GetParam();
    Settings settings;
    settings.PasswordCode =
        c.storedPlain ? std::string(c.storedPlain) : MakePasswordCode(c.digestOf);
    TPasswordForm prompt(settings);

    // The checks inside the answer run only if the prompt really opens, so this flag keeps a
    // prompt that never came from passing unnoticed.
    bool seen = false;
    QString typedShown;
    // Only starts a timer; the answer runs later, inside Ask(). It captures locals by reference,
    // which is fine because they outlive that call.
    WhenModal<TPasswordForm>(
        [&](TPasswordForm& p) {
            EXPECT_EQ(p.focusWidget(), p.Edit1());
            EXPECT_TRUE(p.Edit1()->text().isEmpty());
            QTest::keyClicks(p.Edit1(), c.typed);
            typedShown = p.Edit1()->displayText();
            switch (c.finish) {
            case Finish::OK:
                p.Button1()->click();
                break;
            case Finish::Enter:
                QTest::keyClick(p.Edit1(), Qt::Key_Return);
                break;
            case Finish::CloseRequest:
                // The close box is missing, but a close request can still reach the window, and it
                // has to count as a refusal.
                p.close();
                break;
            case Finish::EscThenOK:
                QTest::keyClick(p.Edit1(), Qt::Key_Escape);
                EXPECT_TRUE(p.isVisible()); // there is no Cancel
                p.Button1()->click();
                break;
            }
        },
        &seen);
    EXPECT_EQ(prompt.Ask(), c.accepted);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_FALSE(prompt.IsAsking());
    // strlen equals the number of characters because the typed texts are plain ASCII: "sEcReT"
    // must show six stars.
    EXPECT_EQ(typedShown, QString(static_cast<int>(std::strlen(c.typed)), QLatin1Char('*')));
}

// The entry is turned into capitals before the comparison, so "sEcReT" matches SECRET while
// "secrets" becomes SECRETS and fails. ClosedByTheWindowManager types the right password and is
// refused all the same: the entry counts only when it goes through OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptAnswers,
    ::testing::Values(
        PromptCase{"EmptyPasswordEmptyEntry", nullptr, "", "", Finish::OK, true},
        PromptCase{"EmptyPasswordSomeEntry", nullptr, "", "x", Finish::OK, false},
        PromptCase{"MixedCaseAgainstCapitals", nullptr, "SECRET", "sEcReT", Finish::OK, true},
        PromptCase{"EnterPressesOK", nullptr, "SECRET", "secret", Finish::Enter, true},
        PromptCase{"LongerEntry", nullptr, "SECRET", "secrets", Finish::OK, false},
        PromptCase{"LegacyPlainValue", "SECRET", nullptr, "Secret", Finish::OK, true},
        PromptCase{"LegacyPlainValueWrong", "SECRET", nullptr, "SECRE", Finish::OK, false},
        PromptCase{"EmptyLegacyValue", "", nullptr, "", Finish::OK, true},
        PromptCase{"ClosedByTheWindowManager", nullptr, "SECRET", "secret", Finish::CloseRequest,
                   false},
        PromptCase{"EscDoesNothing", nullptr, "SECRET", "secret", Finish::EscThenOK, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordPrompt, ChecksAgainstThePasswordStoredAtTheTimeOfTheEntry)
{
    Settings settings;
    settings.PasswordCode = MakePasswordCode("OLD");
    TPasswordForm prompt(settings);
    // Changed after the prompt was built: a copy of the code taken in the constructor would still
    // be that of OLD and would refuse "new".
    settings.PasswordCode = MakePasswordCode("NEW"); // set in the Options dialog meanwhile
    WhenModal<TPasswordForm>([](TPasswordForm& p) {
        QTest::keyClicks(p.Edit1(), "new");
        p.Button1()->click();
    });
    EXPECT_TRUE(prompt.Ask());
    // The next opening starts with an empty entry again.
    WhenModal<TPasswordForm>([](TPasswordForm& p) {
        EXPECT_TRUE(p.Edit1()->text().isEmpty());
        p.Button1()->click();
    });
    // Had "new" been left in the field, this OK would have been accepted; the empty entry does not
    // match NEW.
    EXPECT_FALSE(prompt.Ask());
}

} // namespace
} // namespace karvel
