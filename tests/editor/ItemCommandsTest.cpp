// The main window's item commands: New, Properties, Delete and Duplicate, on a
// real main window with the real contact editor and recorded message boxes.
#include "EditorFixture.h"

#include "common/AnsiQt.h"
#include "common/MessageBoxes.h"
#include "mainwindow/TForm1.h"

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>

namespace karvel::test {
namespace {

// Answers every confirmation with `answer` and keeps the questions.
struct RecordingBoxes final : MessageBoxes
{
    // Starts out accepting, so a test that has no interest in the question runs the command to its
    // end; a test that plays a refusing user sets it to false first.
    bool answer = true;
    std::vector<QString> questions;
    std::vector<QString> others;
    void Error(QWidget*, const QString& text) override { others.push_back(text); }
    void Information(QWidget*, const QString& text) override { others.push_back(text); }
    bool Confirm(QWidget*, const QString& text) override
    {
        // The text is stored before the answer is given, so a refused question counts as well.
        questions.push_back(text);
        return answer;
    }
    void ErrorReport(QWidget*, const QString& text) override { others.push_back(text); }
};

class ItemCommandsTest : public ::testing::Test
{
protected:
    // Builds the window on a temporary folder and gives it an editor that works on the window's
    // own Contacts, Config and SmallFolders. The same boxes object is handed to both, so a
    // question from either one lands in the same record.
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which would
        // otherwise use a null form.
        ASSERT_TRUE(folder.isValid());
        TForm1Environment env;
        env.ProgramFolder = folder.path();
        // The settings path lies inside the temporary folder, so a file written there goes away
        // with QTemporaryDir.
        env.SettingsPath = (folder.path() + "/KRV36.INI").toStdString();
        env.Boxes = &boxes;
        form = std::make_unique<TForm1>(settings, env);
        form->EditForm =
            new TEditForm(form->Contacts, form->Config, form->SmallFolders, form.get());
        form->EditForm->SetMessageBoxes(boxes);
    }

    // Contacts named C0, C1, ... with category i % 15.
    void Fill(int n)
    {
        // Appends to whatever the list already holds and numbers from C0 again, so a test that
        // fills twice has to clear the list in between.
        for (int i = 0; i < n; ++i)
            form->Contacts.Add(MakeContact("C" + std::to_string(i), i % 15));
        // Lowered after the adding, so that a later true can come from the command under test and
        // not from the setup.
        form->Contacts.Modified = false;
    }
    void Select(std::initializer_list<int> indices)
    {
        // Adds to the selection and does not replace it: Select({1}) followed by Select({2})
        // leaves two contacts selected, and several tests count on that.
        for (int i : indices)
            form->Contacts.SetSelected(i, true);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < form->Contacts.Count(); ++i)
            names.push_back(form->Contacts.At(i).Name);
        return names;
    }
    // The removed numbers are those given by Fill, not current positions. NamesWithout(5, {0, 3})
    // yields C1, C2, C4, even where the two were deleted one after the other and the positions had
    // shifted.
    static std::vector<std::string> NamesWithout(int n, std::initializer_list<int> removed)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            if (std::find(removed.begin(), removed.end(), i) == removed.end())
                names.push_back("C" + std::to_string(i));
        return names;
    }

    // Members are destroyed in reverse order, so the window goes first, while the boxes, settings
    // and folder it was given still exist.
    QTemporaryDir folder;
    Settings settings;
    RecordingBoxes boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(ItemCommandsTest, DeleteOneAsksWithTheNameAsStored)
{
    Fill(3);
    // \xE9 is é in the stored Windows-1252 bytes; the question has to carry it as the Unicode
    // letter, written in UTF-8 below. Quotes within the name are neither doubled nor escaped.
    form->Contacts.At(1).Name = "Jos\xE9 \"Pepe\"";
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Jos\xE9 \"Pepe\"",
         QString::fromUtf8("Are you sure you want to delete \"Jos\xC3\xA9 \"Pepe\"\"?")},
        {"", "Are you sure you want to delete \"\"?"},
    };
    // Refusing keeps the contact at position 1, so the second case can reuse it with an empty
    // name.
    boxes.answer = false;
    for (auto& [name, question] : cases) {
        // Writing through At changes the record directly and does not raise Modified, which is why
        // the flag can still be checked below.
        form->Contacts.At(1).Name = name;
        form->Contacts.SetSelected(1, true);
        boxes.questions.clear();
        form->Delete1Click();
        // Has to be an ASSERT, because the next line reads element 0.
        ASSERT_EQ(boxes.questions.size(), 1u);
        EXPECT_EQ(boxes.questions[0], question);
        // No leaves everything as it was.
        EXPECT_EQ(form->Contacts.Count(), 3);
        EXPECT_TRUE(form->Contacts.IsSelected(1));
        EXPECT_FALSE(form->Contacts.Modified);
    }
}

TEST_F(ItemCommandsTest, DeleteOneFocusesTheContactBefore)
{
    Fill(5);
    Select({3});
    form->Contacts.SetFocused(3, true);
    form->Delete1Click();
    EXPECT_EQ(Names(), NamesWithout(5, {3}));
    // Contact 3 is removed, so the focus lands on 3 - 1 = 2.
    EXPECT_EQ(form->Contacts.Focused(), 2);
    EXPECT_EQ(form->Contacts.SelectedCount(), 0);
    EXPECT_TRUE(form->Contacts.Modified);

    // The first contact: the focus goes to the one that now stands first.
    Select({0});
    // The list is now C0, C1, C2, C4. One before position 0 would be -1, which means no focus, so
    // the focus stays at 0, where C1 now stands.
    form->Delete1Click();
    EXPECT_EQ(Names(), NamesWithout(5, {0, 3}));
    EXPECT_EQ(form->Contacts.Focused(), 0);
}

TEST_F(ItemCommandsTest, DeleteTheOnlyContactLeavesNoFocus)
{
    Fill(1);
    Select({0});
    form->Contacts.SetFocused(0, true);
    form->Delete1Click();
    EXPECT_EQ(form->Contacts.Count(), 0);
    // -1 is the value for no focused contact.
    EXPECT_EQ(form->Contacts.Focused(), -1);
    EXPECT_TRUE(form->Contacts.Modified);
}

TEST_F(ItemCommandsTest, DeleteSeveralRemovesExactlyTheSelected)
{
    struct Case
    {
        std::initializer_list<int> selected;
        // Counted in the shortened list. With {2, 5, 7} gone, C3 slides down to 2; with {7, 8, 9}
        // gone, seven contacts remain and the last of them is at 6.
        int focus; // position focused afterwards
    };
    const Case cases[] = {
        {{2, 5, 7}, 2}, // the contact that was at 3
        {{3, 4, 5}, 3}, // a block in the middle: the first contact after it
        {{0, 1}, 0},    // a block at the start
        {{7, 8, 9}, 6}, // nothing left from there on: the last contact
        {{4, 9}, 4},    // the first after the first removed
    };
    for (const Case& c : cases) {
        // Fill appends, so without this each case would start with the leftovers of the one
        // before.
        form->Contacts.Clear();
        Fill(10);
        // The focus starts on the last contact, so the expected positions show that it is placed
        // by the first removed contact and not by where it stood.
        form->Contacts.SetFocused(9, true);
        Select(c.selected);
        boxes.questions.clear();
        form->Delete1Click();
        ASSERT_EQ(boxes.questions.size(), 1u);
        EXPECT_EQ(boxes.questions[0],
                  QStringLiteral("Are you sure you want to delete these %1 items?")
                      .arg(c.selected.size()));
        EXPECT_EQ(Names(), NamesWithout(10, c.selected));
        EXPECT_EQ(form->Contacts.Focused(), c.focus) << "first removed " << *c.selected.begin();
        EXPECT_EQ(form->Contacts.SelectedCount(), 0);
        EXPECT_TRUE(form->Contacts.Modified);
    }

    // All of them: an empty list with no focus.
    form->Contacts.Clear();
    Fill(4);
    form->Contacts.SelectAll(true);
    form->Delete1Click();
    EXPECT_EQ(form->Contacts.Count(), 0);
    EXPECT_EQ(form->Contacts.Focused(), -1);
}

TEST_F(ItemCommandsTest, DeleteManyKeepsTheOrderOfTheRest)
{
    Fill(1000);
    std::vector<std::string> expected;
    // Marks every third contact from C1 on plus the block 501 to 699. That is 333 + 199 - 66
    // counted twice = 466 selected and 534 left, a mix of single gaps and one long run.
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 1 || (i > 500 && i < 700))
            form->Contacts.SetSelected(i, true);
        else
            expected.push_back("C" + std::to_string(i));
    }
    // Read before the command, since deleting empties the selection and the question needs the
    // earlier number.
    const int selected = form->Contacts.SelectedCount();
    ASSERT_GT(selected, 300);
    form->Delete1Click();
    EXPECT_EQ(boxes.questions.back(),
              QStringLiteral("Are you sure you want to delete these %1 items?").arg(selected));
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(form->Contacts.SelectedCount(), 0);
    EXPECT_EQ(form->Contacts.Focused(), 1); // C2, the first after C1
}

TEST_F(ItemCommandsTest, RefusedOrEmptySelectionChangesNothing)
{
    Fill(3);
    // With nothing selected both commands return without asking, so the list of questions is still
    // empty.
    form->Delete1Click();
    form->Duplicate1Click();
    EXPECT_TRUE(boxes.questions.empty());
    boxes.answer = false;
    Select({0, 2});
    form->Delete1Click();
    form->Duplicate1Click(); // offered for exactly one contact only
    // The one question is the refused Delete; Duplicate meets two selected contacts and neither
    // asks nor copies.
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(Names(), NamesWithout(3, {}));
    EXPECT_FALSE(form->Contacts.Modified);
}

TEST_F(ItemCommandsTest, DuplicatePutsTheCopyBeforeItsSource)
{
    Fill(4);
    form->Contacts.At(2).Name = "Smith";
    // Lies outside the 0 to 14 that Fill hands out, so the copy is seen to take the number over as
    // it is.
    form->Contacts.At(2).Category = 20;
    Select({2});
    // Focus and selection sit on different contacts, so each can be seen moving down by one when
    // the copy is inserted at 2.
    form->Contacts.SetFocused(3, true);
    // Taken by value, because position 2 holds the copy once the command has run.
    const Contact source = form->Contacts.At(2);
    form->Duplicate1Click();
    ASSERT_EQ(form->Contacts.Count(), 5);
    Contact expected = source;
    expected.Name = "Smith (copy)";
    EXPECT_EQ(form->Contacts.At(2), expected);
    EXPECT_EQ(form->Contacts.At(3), source);
    // Selection and focus stay with their contacts; the copy has neither.
    EXPECT_FALSE(form->Contacts.IsSelected(2));
    EXPECT_TRUE(form->Contacts.IsSelected(3));
    EXPECT_EQ(form->Contacts.SelectedCount(), 1);
    EXPECT_EQ(form->Contacts.Focused(), 4);
    EXPECT_TRUE(form->Contacts.Modified);
    EXPECT_TRUE(boxes.questions.empty());

    // Copying the copy, which is not held to the typed length.
    form->Contacts.SetSelected(3, false);
    Select({2});
    form->Duplicate1Click();
    EXPECT_EQ(form->Contacts.At(2).Name, "Smith (copy) (copy)");
    form->Contacts.At(2).Name = std::string(40, 'x');
    // The inserted copy pushed the selected contact from 2 to 3 again. It has to be deselected, or
    // the next Select would make two and Duplicate would do nothing.
    form->Contacts.SetSelected(3, false);
    Select({2});
    form->Duplicate1Click();
    // 40 characters plus the 7 of " (copy)" make 47, with nothing cut off.
    EXPECT_EQ(form->Contacts.At(2).Name, std::string(40, 'x') + " (copy)");

    // The first contact: the copy becomes the new first one.
    form->Contacts.SelectAll(false);
    Select({0});
    form->Duplicate1Click();
    EXPECT_EQ(form->Contacts.At(0).Name, "C0 (copy)");
    EXPECT_EQ(form->Contacts.At(1).Name, "C0");
}

TEST_F(ItemCommandsTest, PropertiesOpensTheModeForTheSelection)
{
    Fill(3);
    TEditForm& editor = *form->EditForm;
    QString caption;
    // Notes the caption and then presses OK. In New mode the name is empty and the button
    // disabled, so click() has no effect and no contact is added.
    auto seeCaption = [&] {
        caption = editor.windowTitle();
        editor.Button1->click();
    };
    WhileOpen(
        editor, [&] { form->New1Click(); }, seeCaption);
    EXPECT_EQ(caption, "New Contact");
    EXPECT_EQ(form->Contacts.Count(), 3) << "OK is disabled without a name";

    Select({1});
    WhileOpen(
        editor, [&] { form->Edit2Click(); }, seeCaption);
    EXPECT_EQ(caption, "Edit Contact");
    // OK was pressed without any change, and that alone counts as a modification.
    EXPECT_TRUE(form->Contacts.Modified);

    // Contact 1 is still selected, so this makes two and the double click opens the mode for
    // several.
    Select({2});
    WhileOpen(
        editor, [&] { form->ListView1DblClick(); }, seeCaption);
    EXPECT_EQ(caption, "Edit Multiple Contacts");

    // Nothing selected: the editor does not open.
    form->Contacts.SelectAll(false);
    bool opened = false;
    // The timer guards against a hang: if the editor did open and ran its own event loop, the
    // timeout would fire there, note it as visible and reject it. Otherwise the timeout waits for
    // processEvents below and finds the editor hidden.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        opened = editor.isVisible();
        editor.reject();
    });
    timer.start(0);
    form->Edit2Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST_F(ItemCommandsTest, PopupEntriesRunTheItemCommands)
{
    Fill(3);
    TEditForm& editor = *form->EditForm;
    QString caption;
    auto seeCaption = [&] {
        caption = editor.windowTitle();
        editor.reject();
    };
    // Nothing selected: the popup offers New.
    form->PopupMenu1Popup();
    WhileOpen(
        editor, [&] { form->New2->trigger(); }, seeCaption);
    EXPECT_EQ(caption, "New Contact");

    Select({1});
    form->PopupMenu1Popup();
    // Emptied so that a callback that did not run cannot pass with the caption from before.
    caption.clear();
    WhileOpen(
        editor, [&] { form->Properties1->trigger(); }, seeCaption);
    EXPECT_EQ(caption, "Edit Contact");
    // The editor was rejected and the selection is still on C1, so the copy lands right before C1.
    form->Duplicate2->trigger();
    EXPECT_EQ(Names(), (std::vector<std::string>{"C0", "C1 (copy)", "C1", "C2"}));
    EXPECT_TRUE(form->Contacts.Modified);
}

// Lets the window catch up with the list's changes, as the event loop does.
void Settle()
{
    // Two passes, so that work queued by the events of the first gets its turn as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(ItemCommandsTest, MenuItemsAndToolButtonsRunTheSameHandlers)
{
    Fill(3);
    TEditForm& editor = *form->EditForm;
    struct Trigger
    {
        const char* name;
        // One type for both kinds of control: menu items are triggered, buttons are clicked.
        std::function<void()> fire;
        QString caption;
    };
    const Trigger opens[] = {
        {"New1", [&] { form->New1->trigger(); }, "New Contact"},
        {"SpeedButton1", [&] { form->SpeedButton1->click(); }, "New Contact"},
        {"Edit2", [&] { form->Edit2->trigger(); }, "Edit Contact"},
        {"ExplorerButton2", [&] { form->ExplorerButton2->click(); }, "Edit Contact"},
    };
    Select({1});
    // The enabled states follow the selection through the event loop. Without this the Edit button
    // could still be disabled, and a click on a disabled button does nothing.
    Settle();
    for (const Trigger& t : opens) {
        QString caption;
        // The callback reads the caption and does not press OK, so each pass starts from the same
        // contacts and selection.
        WhileOpen(editor, t.fire, [&] { caption = editor.windowTitle(); });
        EXPECT_EQ(caption, t.caption) << t.name;
    }

    // With No as the answer both delete controls can ask about the same contact, and it is still
    // there to be duplicated afterwards.
    boxes.answer = false;
    form->Delete1->trigger();
    form->SpeedButton2->click();
    EXPECT_EQ(boxes.questions.size(), 2u);
    form->Duplicate1->trigger();
    EXPECT_EQ(form->Contacts.At(1).Name, "C1 (copy)");
}

TEST_F(ItemCommandsTest, StatusLineAndCommandStatesFollowEveryCommand)
{
    Fill(4);
    TEditForm& editor = *form->EditForm;
    // In the order Delete, Edit, Duplicate. With two selected the last one is false, since
    // Duplicate takes exactly one contact.
    auto states = [&] {
        return std::vector<bool>{form->Delete1->isEnabled(), form->Edit2->isEnabled(),
                                 form->Duplicate1->isEnabled()};
    };
    Select({1});
    Settle();
    EXPECT_EQ(form->StatusText(0), "4 object(s), 1 selected");

    form->Duplicate1Click();
    Settle();
    // The copy arrives unselected, so the total grows while the selected count stays at 1.
    EXPECT_EQ(form->StatusText(0), "5 object(s), 1 selected");

    WhileOpen(
        editor, [&] { form->New1Click(); },
        [&] {
            editor.Edit1->setText("Neu");
            editor.Button1->click();
        });
    Settle();
    EXPECT_EQ(form->StatusText(0), "6 object(s), 1 selected");

    // The copy pushed the selected C1 to position 2, so position 3 is another contact and the
    // selection grows to two.
    Select({3});
    Settle();
    EXPECT_EQ(form->StatusText(0), "6 object(s), 2 selected");
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false}));
    WhileOpen(
        editor, [&] { form->Edit2Click(); }, [&] { editor.Button1->click(); });
    Settle();
    EXPECT_EQ(form->StatusText(0), "6 object(s), 2 selected");

    form->Delete1Click();
    Settle();
    // Both selected contacts go, 6 - 2 = 4, and the selected part disappears from the text along
    // with the selection.
    EXPECT_EQ(form->StatusText(0), "4 object(s)");
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
}

} // namespace
} // namespace karvel::test
