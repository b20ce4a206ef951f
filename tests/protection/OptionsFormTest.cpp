// The Options dialog: its pages and texts, what it shows on opening, when OK
// may be pressed, what OK stores and what Cancel leaves behind.
#include "OptionsFixture.h"

#include "common/AnsiQt.h"
#include "settings/Password.h"

#include <QLayout>

#include <functional>
#include <vector>

namespace karvel {
namespace {

using test::OptionsFixture;

// Tests the Options dialog from its layout through opening and editing to OK and Cancel, using a
// fixture of its own per test or per table row. Opening copies the settings into the controls and
// leaves OK disabled; a change enables it, with the two password entries as a special case. OK
// writes the controls to Config and asks for both category lists to be rebuilt, while Cancel
// leaves Config alone. The print columns stand apart, because their boxes act on the switches at
// once.
TEST(OptionsDialog, HasSevenPagesInOrderAndEveryControlText)
{
    OptionsFixture f;
    TOptionsForm& form = f.Open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options"));
    QStringList pages;
    for (int i = 0; i < form.TabbedNotebook1()->count(); ++i)
        pages << form.TabbedNotebook1()->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Password", "Modem", "Formatting", "Print", "Run", "Categories",
                                  "Synchronize"}));

    // Pairs of object name and text. The controls are looked up by object name, so renaming one in
    // the dialog breaks this test.
    const std::vector<std::pair<QString, QString>> texts = {
        {"Label1", "Enter password:"},
        {"Label2", "Reenter password:"},
        {"CheckBox1", "Enable password protection"},
        {"CheckBox2", "Protect minimized state"},
        // What the password does and does not do, on its own page.
        {"PasswordNote", "The password guards the start-up; it does not encrypt the phone book."},
        {"Label3", "Communication Port:"},
        {"Label4", "Speaker Volume:"},
        {"Label5", "Dial Prefix:"},
        {"Label6", "Outside Line:"},
        {"Label14", "Dial Method:"},
        {"RadioButton1", "Tone"},
        {"RadioButton2", "Pulse"},
        {"CheckBox3", "Enable Dial-up"},
        {"Label8", "Template for the \"Mail Clip\" menu command:"},
        {"Label9", "Template for the \"Fax Clip\" menu command:"},
        {"CheckBox10", "Given name is displayed first"},
        {"Label7", "Columns to be printed"},
        {"CheckBox4", "Name"},
        {"CheckBox5", "Company"},
        {"CheckBox6", "Phone"},
        {"CheckBox7", "Fax"},
        {"CheckBox8", "EMail"},
        {"CheckBox9", "Address"},
        {"Label12", "Current print font"},
        {"Button5", "Change..."},
        {"Label10", "Run this mail program when menu command \"Mail Clip\" is selected:"},
        {"Label11", "Run this fax program when menu command \"Fax Clip\" is selected:"},
        {"Button3", "..."},
        {"Button4", "..."},
        {"Label16", "Address book or server URL:"},
        {"Label17", "User name:"},
        {"Label18", "Password:"},
        {"CheckBox11", "Synchronize at start-up and at close"},
        {"Button6", "Test connection"},
        {"Button1", "OK"},
        {"Button2", "Cancel"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name.toStdString());
        QObject* o = form.findChild<QObject*>(name);
        ASSERT_NE(o, nullptr);
        // Read through the Qt property "text", which labels, boxes and buttons share, so that one
        // loop can serve them all.
        EXPECT_EQ(o->property("text").toString(), text);
    }
    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    // The last of the five entries is empty and still counts as a choice, with index 4.
    EXPECT_EQ(items(form.ComboBox(1)), (QStringList{"COM1", "COM2", "COM3", "COM4", ""}));
    EXPECT_EQ(items(form.ComboBox(2)), (QStringList{"Off", "Low", "Medium", "High"}));
    // The Name and Company columns are part of every print, so their boxes are ticked and cannot
    // be changed.
    for (int n : {4, 5}) {
        EXPECT_TRUE(form.CheckBox(n)->isChecked());
        EXPECT_FALSE(form.CheckBox(n)->isEnabled());
    }
    // Category i: the (i+1)-th picture and entry; 0..4 the first column, top down.
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(form.Image(i + 1), nullptr);
        ASSERT_NE(form.Edit(i + 9), nullptr);
    }
    f.Reveal(form.Edit(9));
    // Positions are not settled until the layout has run, so it is made to run before they are
    // compared.
    form.TabbedNotebook1()->currentWidget()->layout()->activate();
    // Edits 9 and 13 are categories 0 and 4, the top and bottom of the first column. Edit 14 is
    // category 5 and begins the second column, and edit 19 is category 10 and begins the third.
    EXPECT_LT(form.Edit(9)->y(), form.Edit(13)->y());
    EXPECT_EQ(form.Edit(9)->x(), form.Edit(13)->x());
    EXPECT_LT(form.Edit(13)->x(), form.Edit(14)->x());
    EXPECT_LT(form.Edit(18)->x(), form.Edit(19)->x());
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST(OptionsDialog, OpeningFillsEveryControlFromTheSettingsWithOKDisabled)
{
    OptionsFixture f;
    TOptionsForm& form = f.Open();
    // Filling the controls must not count as a change by the user.
    EXPECT_FALSE(f.OKEnabled());
    EXPECT_EQ(form.TabbedNotebook1()->tabText(form.TabbedNotebook1()->currentIndex()), "Password");
    EXPECT_TRUE(form.CheckBox(1)->isChecked());
    EXPECT_FALSE(form.CheckBox(2)->isChecked());
    EXPECT_TRUE(form.Edit(1)->text().isEmpty()); // the password is never shown
    EXPECT_TRUE(form.Edit(2)->text().isEmpty());
    EXPECT_TRUE(form.CheckBox(3)->isChecked());
    // Index 2 is the third entry, "COM3".
    EXPECT_EQ(form.ComboBox(1)->currentIndex(), 2);
    EXPECT_EQ(form.ComboBox(2)->currentIndex(), 1);
    EXPECT_EQ(form.Edit(3)->text(), "ATX3");
    EXPECT_EQ(form.Edit(4)->text(), "0,");
    EXPECT_TRUE(form.RadioButton(1)->isChecked());
    EXPECT_FALSE(form.RadioButton(2)->isChecked());
    EXPECT_EQ(form.Edit(5)->text(), "Dear %N");
    EXPECT_EQ(form.Edit(6)->text(), "Fax for %C");
    EXPECT_TRUE(form.CheckBox(10)->isChecked());
    EXPECT_EQ(form.Edit(7)->text(), "/usr/bin/mailer");
    EXPECT_EQ(form.Edit(8)->text(), "/usr/bin/faxer");
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(form.Edit(9 + i)->text(), QString("Cat %1").arg(i));
        // Image 1 + i belongs to the same category as edit 9 + i; for category 14 these are image
        // 15 and edit 23.
        EXPECT_EQ(form.Image(1 + i)->pixmap().toImage(), f.Folders.Picture(i).toImage());
    }
    EXPECT_EQ(form.Label(13)->text(), "Courier New");
    // The label is drawn in the font it names, so family, size and style are checked on the
    // label's own font.
    EXPECT_EQ(form.Label(13)->font().family(), "Courier New");
    EXPECT_EQ(form.Label(13)->font().pointSize(), 10);
    EXPECT_TRUE(form.Label(13)->font().bold());
    EXPECT_FALSE(form.Label(13)->font().italic());

    // Pulse, protection and dialing off: the dependent controls follow.
    f.Config.ToneDialing = false;
    f.Config.PasswordEnabled = false;
    f.Config.DialEnabled = false;
    // The controls are filled when the dialog is shown, so it has to be hidden and opened again to
    // take up the changed settings.
    form.hide();
    f.Open();
    EXPECT_TRUE(form.RadioButton(2)->isChecked());
    EXPECT_FALSE(form.RadioButton(1)->isChecked());
    // The type is spelled out because the list mixes pointers to labels, edits and a check box.
    for (QWidget* w : std::initializer_list<QWidget*>{form.Label(1), form.Label(2), form.Edit(1),
                                                      form.Edit(2), form.CheckBox(2)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (int n : {3, 4, 5, 6})
        EXPECT_FALSE(form.Label(n)->isEnabled());
    EXPECT_FALSE(form.ComboBox(1)->isEnabled());
    EXPECT_FALSE(form.ComboBox(2)->isEnabled());
    EXPECT_FALSE(form.Edit(3)->isEnabled());
    EXPECT_FALSE(form.Edit(4)->isEnabled());
    EXPECT_FALSE(form.RadioButton(1)->isEnabled());
    EXPECT_FALSE(form.RadioButton(2)->isEnabled());
    // The caption "Dial Method:" is the one dialing label that stays enabled.
    EXPECT_TRUE(form.Label(14)->isEnabled());
    EXPECT_FALSE(f.OKEnabled());
}

// Runs one action per row and checks the state of OK after it. What counts is the action and not a
// difference in value: "Tone" clicks the button that is already chosen and still enables OK. A
// cancelled choice of program or font counts as no change.
TEST(OptionsDialog, OKIsEnabledByEachKindOfChange)
{
    struct Case
    {
        const char* name;
        std::function<void(OptionsFixture&, TOptionsForm&)> act;
        bool okEnabled;
    };
    const std::vector<Case> cases = {
        {"EnablePasswordProtection", [](auto& f, auto& o) { f.Click(o.CheckBox(1)); }, true},
        {"ProtectMinimizedState", [](auto& f, auto& o) { f.Click(o.CheckBox(2)); }, true},
        {"FirstPasswordEntryOnly", [](auto& f, auto& o) { f.Type(o.Edit(1), "a"); }, false},
        {"SecondPasswordEntryOnly", [](auto& f, auto& o) { f.Type(o.Edit(2), "a"); }, false},
        {"PasswordEntriesDiffer",
         [](auto& f, auto& o) {
             // After the second entry the texts are "ab" and "a", so OK stays disabled.
             f.Type(o.Edit(1), "ab");
             f.Type(o.Edit(2), "a");
         },
         false},
        {"PasswordEntriesMatch",
         [](auto& f, auto& o) {
             // "ab" and "AB" match, because the two entries are compared without regard to case.
             f.Type(o.Edit(1), "ab");
             f.Type(o.Edit(2), "AB");
         },
         true},
        {"SecondEntryFirstThenFirst",
         [](auto& f, auto& o) {
             // Either entry may come first; the comparison is made after typing in either of them.
             f.Type(o.Edit(2), "x");
             f.Type(o.Edit(1), "x");
         },
         true},
        {"PasswordTypedAfterAnotherChange",
         [](auto& f, auto& o) {
             // The dial prefix enables OK, and the single password entry then disables it again,
             // even though the earlier change is still there.
             f.Type(o.Edit(3), "1");
             f.Type(o.Edit(1), "a");
         },
         false},
        {"ProtectionClickedWhileEntriesDiffer",
         [](auto& f, auto& o) {
             // Here the order is the other way round: the click comes last and enables OK although
             // the entries still differ.
             f.Type(o.Edit(1), "a");
             f.Click(o.CheckBox(1));
         },
         true},
        {"EnableDialUp", [](auto& f, auto& o) { f.Click(o.CheckBox(3)); }, true},
        {"Port", [](auto& f, auto& o) { f.Choose(o.ComboBox(1), 4); }, true},
        {"Speaker", [](auto& f, auto& o) { f.Choose(o.ComboBox(2), 3); }, true},
        {"DialPrefix", [](auto& f, auto& o) { f.Type(o.Edit(3), "M"); }, true},
        {"OutsideLine", [](auto& f, auto& o) { f.Type(o.Edit(4), "9"); }, true},
        {"Pulse", [](auto& f, auto& o) { f.Click(o.RadioButton(2)); }, true},
        {"Tone", [](auto& f, auto& o) { f.Click(o.RadioButton(1)); }, true},
        {"MailTemplate", [](auto& f, auto& o) { f.Type(o.Edit(5), "x"); }, true},
        {"FaxTemplate", [](auto& f, auto& o) { f.Type(o.Edit(6), "x"); }, true},
        {"GivenNameFirst", [](auto& f, auto& o) { f.Click(o.CheckBox(10)); }, true},
        {"PhoneColumn", [](auto& f, auto& o) { f.Click(o.CheckBox(6)); }, true},
        {"AddressColumn", [](auto& f, auto& o) { f.Click(o.CheckBox(9)); }, true},
        {"MailProgramTyped", [](auto& f, auto& o) { f.Type(o.Edit(7), "x"); }, true},
        {"FaxProgramTyped", [](auto& f, auto& o) { f.Type(o.Edit(8), "x"); }, true},
        {"ProgramChosen",
         [](auto& f, auto& o) {
             // The answer has to be in place before the click, since the chooser replies at once.
             f.Choosers.Program = "/opt/mail/bin/mailer";
             f.Click(o.Button(3));
         },
         true},
        {"ProgramChoiceCancelled", [](auto& f, auto& o) { f.Click(o.Button(4)); }, false},
        {"FontChosen",
         [](auto& f, auto& o) {
             f.Choosers.Font = PrintFontChoice{"DejaVu Sans Mono", 12, {false, true}};
             f.Click(o.Button(5));
         },
         true},
        {"FontChoiceCancelled", [](auto& f, auto& o) { f.Click(o.Button(5)); }, false},
        {"FirstCategory", [](auto& f, auto& o) { f.Type(o.Edit(9), "x"); }, true},
        {"LastCategory", [](auto& f, auto& o) { f.Type(o.Edit(23), "x"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each row, so that one row's changes cannot enable OK for the next.
        OptionsFixture f;
        TOptionsForm& form = f.Open();
        ASSERT_FALSE(f.OKEnabled());
        c.act(f, form);
        EXPECT_EQ(f.OKEnabled(), c.okEnabled);
    }
}

// Works the dialog as a row describes, presses OK and compares the whole of Config with the
// expected settings. Because the expected settings start as a copy of those before, a setting the
// row does not mention must come through unchanged.
TEST(OptionsDialog, OKStoresEveryControl)
{
    struct Case
    {
        const char* name;
        // Applied to the settings before the dialog opens, for rows that need another starting
        // point.
        std::function<void(Settings&)> before;
        // Has to press OK itself, as its last step.
        std::function<void(OptionsFixture&, TOptionsForm&)> act;
        std::function<void(Settings&)> expected; // applied to the settings before
        const char* passwordAccepts;             // nullptr: the code stays as it was
    };
    const std::vector<Case> cases = {
        {"EveryControl", [](Settings&) {},
         [](OptionsFixture& f, TOptionsForm& o) {
             f.Click(o.CheckBox(2));
             f.Type(o.Edit(1), "new word");
             // Differs from the first entry in case alone, and the stored password is later
             // checked with "NEW WORD".
             f.Type(o.Edit(2), "NEW word");
             f.Choose(o.ComboBox(1), 4); // the fifth, empty entry
             f.Choose(o.ComboBox(2), 3);
             f.Retype(o.Edit(3), "ATM0");
             f.Retype(o.Edit(4), "9,,");
             // Comes before dialing is switched off, since that disables the button and a disabled
             // button ignores the click.
             f.Click(o.RadioButton(2));
             f.Click(o.CheckBox(3)); // dialing off, its values kept
             f.Retype(o.Edit(5), "To: %N");
             f.Retype(o.Edit(6), "");
             f.Click(o.CheckBox(10));
             f.Choosers.Program = "/opt/mail/bin/mailer";
             f.Click(o.Button(3));
             f.Retype(o.Edit(8), "fax --now");
             f.Choosers.Font = PrintFontChoice{"DejaVu Sans Mono", 12, {false, true}};
             f.Click(o.Button(5));
             f.Retype(o.Edit(9), "Friends");
             // Edit 16 is category 7, since 16 - 9 = 7.
             f.Retype(o.Edit(16), QString::fromUtf8("Café"));
             f.Retype(o.Edit(23), "");
             f.Click(o.Button1());
         },
         [](Settings& s) {
             s.PasswordEnabled = true;
             s.ProtectMinimized = true;
             s.DialEnabled = false;
             s.CommPortIndex = 4;
             s.SpeakerVolume = 3;
             s.DialPrefix = "ATM0";
             s.OutsideLine = "9,,";
             s.ToneDialing = false;
             s.MailTemplate = "To: %N";
             s.FaxTemplate = "";
             s.GivenNameFirst = false;
             s.MailProgram = "/opt/mail/bin/mailer";
             s.FaxProgram = "fax --now";
             s.PrintFontName = "DejaVu Sans Mono";
             s.PrintFontSize = 12;
             s.PrintFontStyle = {false, true};
             s.CategoryNames[0] = "Friends";
             // The settings hold one byte per character here, so "é" is the single byte E9 and not
             // the two bytes of UTF-8.
             s.CategoryNames[7] = "Caf\xE9";
             s.CategoryNames[14] = "";
         },
         "NEW WORD"},
        {"NoPortOrSpeakerEntry",
         [](Settings& s) {
             // Neither 7 nor -2 is a valid position in its list, so both boxes open with nothing
             // chosen, which is index -1. OK stores that -1 and not the number that was there
             // before.
             s.CommPortIndex = 7;
             s.SpeakerVolume = -2;
         },
         [](OptionsFixture& f, TOptionsForm& o) {
             EXPECT_EQ(o.ComboBox(1)->currentIndex(), -1);
             EXPECT_EQ(o.ComboBox(2)->currentIndex(), -1);
             // Some change is needed to enable OK; this one turns "ATX3" into "ATX3Z".
             f.Type(o.Edit(3), "Z");
             f.Click(o.Button1());
         },
         [](Settings& s) {
             s.CommPortIndex = -1;
             s.SpeakerVolume = -1;
             s.DialPrefix = "ATX3Z";
         },
         nullptr},
        {"DialingSwitchedOffKeepsItsValues", [](Settings&) {},
         [](OptionsFixture& f, TOptionsForm& o) {
             // Dialing off disables the controls but leaves their contents, and OK stores those
             // contents all the same.
             f.Click(o.CheckBox(3));
             EXPECT_FALSE(o.ComboBox(1)->isEnabled());
             EXPECT_FALSE(o.RadioButton(1)->isEnabled());
             EXPECT_TRUE(o.Label(14)->isEnabled());
             f.Click(o.Button1());
         },
         [](Settings& s) { s.DialEnabled = false; }, nullptr},
        {"PasswordEntriesDifferKeepThePassword", [](Settings&) {},
         [](OptionsFixture& f, TOptionsForm& o) {
             f.Type(o.Edit(1), "one");
             f.Type(o.Edit(2), "two");
             // Entries that differ leave OK disabled. The click on the protection box enables it,
             // so OK can be pressed with the entries still different, and the old password must
             // then stay.
             f.Click(o.CheckBox(1));
             f.Click(o.Button1());
         },
         [](Settings& s) { s.PasswordEnabled = false; }, nullptr},
        {"EmptyEntriesKeepThePasswordWhenSwitchingOn",
         [](Settings& s) { s.PasswordEnabled = false; },
         [](OptionsFixture& f, TOptionsForm& o) {
             // Must come first: the second box is disabled as long as protection is off, and its
             // click would have no effect.
             f.Click(o.CheckBox(1));
             f.Click(o.CheckBox(2));
             f.Click(o.Button1());
         },
         [](Settings& s) {
             s.PasswordEnabled = true;
             s.ProtectMinimized = true;
         },
         nullptr},
        {"CategoryNamesExactlyAsTyped", [](Settings&) {},
         [](OptionsFixture& f, TOptionsForm& o) {
             // Blanks around a name are kept. A name of nothing but blanks is stored as typed too,
             // and is not the same as an empty one.
             f.Retype(o.Edit(9), "  Padded  ");
             f.Retype(o.Edit(10), "   ");
             f.Retype(o.Edit(11), "");
             f.Click(o.Button1());
         },
         [](Settings& s) {
             s.CategoryNames[0] = "  Padded  ";
             s.CategoryNames[1] = "   ";
             s.CategoryNames[2] = "";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsFixture f;
        c.before(f.Config);
        // Copied after the row's preparation and before the dialog opens, so it holds the state
        // that OK starts from.
        Settings expected = f.Config;
        c.expected(expected);
        TOptionsForm& form = f.Open();
        c.act(f, form);
        // Also fails if OK was still disabled when the row pressed it, since the dialog would then
        // be open.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        if (c.passwordAccepts) {
            EXPECT_TRUE(IsPasswordDigest(f.Config.PasswordCode));
            EXPECT_TRUE(CheckPassword(f.Config.PasswordCode, c.passwordAccepts));
            // The new code is judged by the password it accepts and then copied over, so that the
            // comparison below covers the remaining settings. In the other rows the old code has
            // to be unchanged.
            expected.PasswordCode = f.Config.PasswordCode;
        }
        EXPECT_EQ(f.Config, expected);
        // Both lists are rebuilt once per OK, even in rows that leave the category names alone.
        EXPECT_EQ(f.EditorRebuilds, 1);
        EXPECT_EQ(f.JumpRebuilds, 1);
        // The typed password does not stay behind in the dialog.
        EXPECT_TRUE(form.Edit(1)->text().isEmpty());
    }
}

TEST(OptionsDialog, CancelDropsEverythingButThePrintColumns)
{
    OptionsFixture f;
    // A copy, because the dialog works on f.Config itself.
    const Settings before = f.Config;
    TOptionsForm& form = f.Open();
    f.Click(form.CheckBox(1));
    f.Type(form.Edit(1), "x");
    f.Type(form.Edit(2), "x");
    f.Type(form.Edit(3), "9");
    f.Retype(form.Edit(16), "Gone");
    f.Choosers.Font = PrintFontChoice{"DejaVu Sans Mono", 14, {false, false}};
    f.Click(form.Button(5));
    // The chosen font shows in the dialog right away but reaches the settings with OK, so Cancel
    // can still drop it.
    EXPECT_EQ(form.Label(13)->text(), "DejaVu Sans Mono");
    f.Click(form.CheckBox(6));     // Phone off
    f.Click(form.CheckBox(8));     // EMail on
    EXPECT_FALSE(f.Columns.Phone); // at once, while the dialog is open
    EXPECT_TRUE(f.Columns.EMail);
    f.Click(form.Button2());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(f.Config, before);
    // Without OK no category name can have changed, so neither list is rebuilt.
    EXPECT_EQ(f.EditorRebuilds, 0);
    EXPECT_EQ(f.JumpRebuilds, 0);
    EXPECT_FALSE(f.Columns.Phone);
    EXPECT_TRUE(f.Columns.EMail);
    // Fax and Address were not clicked and keep their starting state.
    EXPECT_FALSE(f.Columns.Fax);
    EXPECT_FALSE(f.Columns.Address);

    // The next opening shows the settings again, the old font too, and the
    // column boxes as the switches stand.
    f.Open();
    EXPECT_EQ(form.Edit(3)->text(), "ATX3");
    EXPECT_EQ(form.Edit(16)->text(), "Cat 7");
    EXPECT_TRUE(form.CheckBox(1)->isChecked());
    EXPECT_EQ(form.Label(13)->text(), "Courier New");
    EXPECT_EQ(form.FontChoice().Size, 10);
    // The boxes are filled from the switches and not from the settings, so the two clicks made
    // before Cancel are still visible.
    EXPECT_FALSE(form.CheckBox(6)->isChecked());
    EXPECT_TRUE(form.CheckBox(8)->isChecked());
    // The chooser now answers as if cancelled. The click serves to record the font it is given to
    // start with, which must be the stored one and not the 14 point font dropped by Cancel.
    f.Choosers.Font.reset();
    f.Click(form.Button(5));
    EXPECT_EQ(f.Choosers.FontStart, (PrintFontChoice{"Courier New", 10, {true, false}}));

    // Esc and the close box cancel as well.
    f.Type(form.Edit(4), "1");
    QTest::keyClick(form.Edit(4), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Opening again fills the controls afresh, so the "1" typed before Esc is gone when the close
    // box is tried.
    f.Open();
    f.Type(form.Edit(4), "2");
    form.close();
    // One comparison covers both ways out, since either of them could have stored the outside
    // line.
    EXPECT_EQ(f.Config, before);
}

TEST(OptionsDialog, EnterDoesNotPressOK)
{
    OptionsFixture f;
    TOptionsForm& form = f.Open();
    f.Type(form.Edit(5), "!");
    // Without this the test would prove nothing, because a disabled OK could not be pressed by
    // Enter either.
    ASSERT_TRUE(f.OKEnabled());
    QTest::keyClick(form.Edit(5), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    // The field now reads "Dear %N!", but the setting is still the old text.
    EXPECT_EQ(f.Config.MailTemplate, "Dear %N");
}

TEST(OptionsDialog, ThePageCanBeChosenByItsCaption)
{
    OptionsFixture f;
    // Make is used in place of Open, because Open would itself choose the "Password" page.
    f.Make();
    EXPECT_TRUE(f.Form->ShowPage("Run"));
    // Pages count from 0, and "Run" is the fifth.
    EXPECT_EQ(f.Form->TabbedNotebook1()->currentIndex(), 4);
    f.Form->show(); // opening leaves the page alone
    EXPECT_EQ(f.Form->TabbedNotebook1()->currentIndex(), 4);
    EXPECT_TRUE(f.Form->ShowPage("Password"));
    EXPECT_EQ(f.Form->TabbedNotebook1()->currentIndex(), 0);
    // A caption that no page has is reported by the result false.
    EXPECT_FALSE(f.Form->ShowPage("Nothing"));
}

} // namespace
} // namespace karvel
