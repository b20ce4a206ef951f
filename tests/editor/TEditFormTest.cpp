// The contact editor in its three modes: what each opening shows, what OK
// writes, and that every other way out changes nothing.
#include "EditorFixture.h"

#include "common/AnsiQt.h"
#include "common/TextLossNotices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace karvel::test {
namespace {

// Types any text, one character (a surrogate pair counts as one) per key.
void Type(QWidget* widget, const QString& text)
{
    // The text travels inside the key event with Key_unknown, so characters without a key code,
    // such as a snowman or an emoji, can be typed too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(widget, &press);
        // Together with the loop's own step this skips the second half of a pair: for Ж followed
        // by an emoji, i goes 0, 1, 3 and two events are sent.
        i += n - 1;
    }
}

std::vector<QLineEdit*> TextEntries(const TEditForm& f)
{
    // The order matters: limits, typed texts and stored fields are matched with these entries by
    // position.
    return {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7};
}

// Entry texts in the order Name, Company, Address, Phone, Fax, E-Mail, Notes.
std::vector<std::string> EntryBytes(const TEditForm& f)
{
    std::vector<std::string> out;
    // FromQt turns the shown text into stored bytes, so the result can be compared directly with
    // the strings of a Contact.
    for (QLineEdit* e : TextEntries(f))
        out.push_back(FromQt(e->text()));
    return out;
}

std::vector<std::string> FieldsInEntryOrder(const Contact& c)
{
    // Contact keeps its members in another order, with Category second and Address after EMail, so
    // they are rearranged here to match TextEntries.
    return {c.Name, c.Company, c.Address, c.Phone, c.Fax, c.EMail, c.Notes};
}

TEST_F(EditorTest, LayoutTabOrderAndTypedLengths)
{
    EXPECT_EQ(form->size(), QSize(420, 239));
    // Equal minimum and maximum mean that the user cannot resize the dialog.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(form->Button1->isDefault());

    std::vector<QString> order;
    // The focus chain is a ring that also runs through widgets Tab does not stop at, so those are
    // filtered out by focus policy. The walk ends on coming back to Edit1, or at 20 collected
    // names should it not come back.
    QWidget* w = form->Edit1;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w->objectName());
        w = w->nextInFocusChain();
    } while (w != form->Edit1 && order.size() < 20);
    EXPECT_EQ(order, (std::vector<QString>{"Edit1", "Edit2", "Edit3", "ComboBox1", "Edit4", "Edit5",
                                           "Edit6", "Edit7", "Button1", "Button2"}));

    const std::vector<std::pair<QString, QString>> labels = {
        {"Label1", "Name"},  {"Label2", "Company"}, {"Label3", "Address"}, {"Label4", "Category"},
        {"Label5", "Phone"}, {"Label6", "Fax"},     {"Label7", "E-Mail"},  {"Label8", "Notes"}};
    for (auto& [name, text] : labels)
        EXPECT_EQ(form->findChild<QLabel*>(name)->text(), text);

    // Typing stops at each entry's limit.
    const int limits[] = {40, 40, 80, 20, 20, 40, 120};
    OpenNew([&] {
        auto edits = TextEntries(*form);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            // 130 is more than the largest limit, 120, so every entry is filled up to its own.
            QTest::keyClicks(edits[i], QString(130, QLatin1Char('x')));
            EXPECT_EQ(edits[i]->text().size(), limits[i]) << edits[i]->objectName().toStdString();
        }
    });
}

TEST_F(EditorTest, NewAppendsAtTheEndUnselectedAndUnfocused)
{
    // An existing selection and focus, so the checks after OK can show that adding a contact moves
    // neither.
    contacts.SetSelected(1, true);
    contacts.SetFocused(1, true);
    OpenNew([&] {
        EXPECT_EQ(form->windowTitle(), "New Contact");
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
        EXPECT_EQ(form->ComboBox1->currentText(), "(Unused)");
        for (QLineEdit* e : TextEntries(*form)) {
            EXPECT_TRUE(e->text().isEmpty());
            EXPECT_TRUE(e->isEnabled());
        }
        // The first letters in the name entry are what enables OK; the other entries have no part
        // in it.
        QTest::keyClicks(form->Edit1, "Zed");
        EXPECT_TRUE(form->Button1->isEnabled());
        QTest::keyClicks(form->Edit2, "Zed Co");
        QTest::keyClicks(form->Edit3, "1 Main Road");
        QTest::keyClicks(form->Edit4, "123");
        QTest::keyClicks(form->Edit5, "456");
        QTest::keyClicks(form->Edit6, "zed@example.org");
        QTest::keyClicks(form->Edit7, "met in 1999");
        form->ComboBox1->setCurrentIndex(9);
        ClickOk();
    });
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(contacts.Count(), 6);
    // Follows the member order of Contact, not the order of typing: the address, typed third,
    // stands seventh here.
    Contact expected{"Zed",        9, "Zed Co", "123", "456", "zed@example.org", "1 Main Road",
                     "met in 1999"};
    EXPECT_EQ(contacts.At(5), expected);
    EXPECT_FALSE(contacts.IsSelected(5));
    EXPECT_EQ(contacts.SelectedCount(), 1);
    EXPECT_EQ(contacts.Focused(), 1);
    EXPECT_TRUE(contacts.Modified);

    // A category never touched is the first entry's: 0.
    OpenNew([&] {
        QTest::keyClicks(form->Edit1, "Ann");
        ClickOk();
    });
    // Guards the At(6) below, which needs the second new contact to be there.
    ASSERT_EQ(contacts.Count(), 7);
    EXPECT_EQ(contacts.At(6).Name, "Ann");
    EXPECT_EQ(contacts.At(6).Category, 0);
}

TEST_F(EditorTest, EditShowsAndWritesEveryFieldOfTheFirstSelected)
{
    // Two contacts are selected and the second has the focus, so the test shows that the editor
    // takes the first selected one and not the focused one.
    contacts.SetSelected(2, true);
    contacts.SetSelected(4, true);
    contacts.SetFocused(4, true);
    const Contact before4 = contacts.At(4);
    OpenEdit([&] {
        EXPECT_EQ(form->windowTitle(), "Edit Contact");
        EXPECT_EQ(EntryBytes(*form), FieldsInEntryOrder(contacts.At(2)));
        EXPECT_EQ(form->ComboBox1->currentIndex(), 3);
        EXPECT_TRUE(form->Button1->isEnabled());
        std::vector<std::string> typed = {"N", "C", "A", "P", "F", "E", "Notes"};
        auto edits = TextEntries(*form);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            // Selecting the old text first makes the typing replace it instead of adding to it.
            edits[i]->selectAll();
            QTest::keyClicks(edits[i], QString::fromStdString(typed[i]));
        }
        form->ComboBox1->setCurrentIndex(14);
        ClickOk();
    });
    // The third typed text, "A", is the address and so comes out seventh; 14 is the index of the
    // last category in the list.
    EXPECT_EQ(contacts.At(2), (Contact{"N", 14, "C", "P", "F", "E", "A", "Notes"}));
    EXPECT_EQ(contacts.At(4), before4);
    EXPECT_EQ(contacts.Count(), 5);
    EXPECT_TRUE(contacts.IsSelected(2) && contacts.IsSelected(4));
    EXPECT_EQ(contacts.Focused(), 4);
    EXPECT_TRUE(contacts.Modified);
}

TEST_F(EditorTest, OkWithoutChangeSetsModifiedAndKeepsEveryByte)
{
    // A name longer than the typed limit (as a duplicate makes it), every
    // code page byte, and control characters an entry would not let one type.
    Contact odd = MakeContact("x");
    odd.Name = std::string(40, 'N') + " (copy)";
    odd.Notes.clear();
    // Bytes 1 to 255 and the zero added after the loop make 256 in all, well over the 120 one can
    // type. The zero is appended as a char, since a string literal would end at it.
    for (int b = 1; b < 256; ++b)
        odd.Notes += static_cast<char>(b);
    odd.Notes += '\0';
    odd.Phone = "1\t2\r\n3";
    odd.Category = 14;
    contacts.At(0) = odd;
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        // 40 + 7 = 47 characters, although typing into this entry stops at 40.
        EXPECT_EQ(form->Edit1->text().size(), 47) << "the whole name is shown";
        EXPECT_EQ(form->Edit7->text().size(), 256);
        ClickOk();
    });
    EXPECT_EQ(contacts.At(0), odd);
    EXPECT_TRUE(contacts.Modified);
}

TEST_F(EditorTest, LongValuesOpenAtTheirStart)
{
    Contact& c = contacts.At(1);
    // Every value is longer than its typed limit, for example 5 + 38 = 43 for the name against 40,
    // and begins with a word of its own.
    c.Name = "Name " + std::string(38, 'n');
    c.Company = "Company " + std::string(70, 'c');
    c.Address = "Address " + std::string(150, 'a');
    c.Notes = "Notes " + std::string(200, 'o');
    // Two are selected so that the same setup serves both passes; the single mode takes contact 1,
    // the first of them.
    contacts.SetSelected(1, true);
    contacts.SetSelected(2, true);
    for (bool multiple : {false, true}) {
        WhileOpen(
            *form,
            [&] {
                if (multiple)
                    form->ShowEditMultipleContacts();
                else
                    form->ShowEditContact();
            },
            [&] {
                for (QLineEdit* e : TextEntries(*form))
                    EXPECT_EQ(e->cursorPosition(), 0)
                        << e->objectName().toStdString() << (multiple ? " multiple" : "");
                // The entries are disabled in the multiple mode, so there is nothing to tab
                // between.
                if (multiple)
                    return;
                // Tab on to the next entry: its whole text selected, its start shown.
                form->activateWindow();
                // A widget has keyboard focus only while its window is active, so hasFocus below
                // would fail without the wait. A failing ASSERT in here leaves just this callback,
                // not the test.
                ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
                form->Edit1->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(form->Edit1, Qt::Key_Tab);
                ASSERT_TRUE(form->Edit2->hasFocus());
                EXPECT_EQ(form->Edit2->selectedText(), form->Edit2->text());
                // The whole text is selected with the cursor at the front; a cursor at the end
                // would scroll a long value away from its start.
                EXPECT_EQ(form->Edit2->cursorPosition(), 0);
            });
    }
}

TEST_F(EditorTest, LongCategoryNamesAreCutWithAnEllipsis)
{
    const QString longName = QStringLiteral("Restaurants, bars and cafes of the old town");
    settings.CategoryNames[4] = longName.toStdString();
    // The name was changed after the form had been built, so the list has to be built again to
    // pick it up.
    form->BuildCategoryList();
    const QRect rect(0, 0, 120, 16);
    // Both pictures start from the same white pixels, so any difference comes from the drawing.
    auto canvas = [&] {
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QImage drawn = canvas();
    {
        // The inner block ends the painter before the picture is used any further.
        QPainter painter(&drawn);
        form->ComboBox1DrawItem(painter, 4, rect, false);
    }
    QImage expected = canvas();
    {
        QPainter painter(&expected);
        // The same item drawn by hand: background, picture at x = 2, then the text from x = 24.
        // That leaves 120 - 24 = 96 pixels for the name, and the elided text is measured against
        // those.
        painter.fillRect(rect, form->ComboBox1->palette().base());
        painter.drawPixmap(2, 0, folders.Picture(4));
        painter.setPen(form->ComboBox1->palette().color(QPalette::Text));
        painter.setFont(form->ComboBox1->font());
        const QRect text(24, 0, rect.width() - 24, rect.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(longName, Qt::ElideRight, text.width()));
    }
    EXPECT_EQ(drawn, expected);

    // The open list shows the whole name.
    OpenNew([&] {
        form->ComboBox1->showPopup();
        QApplication::processEvents();
        QAbstractItemView* list = form->ComboBox1->view();
        // The list must be as wide as the 24 pixels before the text plus the full name, measured
        // in the list's own font.
        EXPECT_GE(list->viewport()->width(),
                  24 + QFontMetrics(list->font()).horizontalAdvance(longName));
        form->ComboBox1->hidePopup();
    });
}

TEST_F(EditorTest, LongNameCanBeShortenedButNotLengthened)
{
    // "Smith" has 5 characters and each of the six " (copy)" has 7, so 5 + 42 = 47.
    const std::string longName = "Smith (copy) (copy) (copy) (copy) (copy) (copy)"; // 47
    contacts.At(0).Name = longName;
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        form->Edit1->end(false);
        QTest::keyClicks(form->Edit1, "zz");
        // The name is already over the limit, so the two letters are refused and nothing is cut
        // away.
        EXPECT_EQ(form->Edit1->text().size(), 47);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(form->Edit1, Qt::Key_Backspace);
        QTest::keyClicks(form->Edit1, "abcdef");
        // Ten backspaces leave 37 characters, and then the usual limit of 40 applies: three of the
        // six letters fit.
        EXPECT_EQ(FromQt(form->Edit1->text()), longName.substr(0, 37) + "abc");
        ClickOk();
    });
    EXPECT_EQ(contacts.At(0).Name, longName.substr(0, 37) + "abc");
}

TEST_F(EditorTest, TypedTextIsStoredInTheCodePageAfterTheUserAgreedToTheQuestionMarks)
{
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        form->Edit1->selectAll();
        // The text is "Jürgen € ☃". Windows-1252 has ü as \xFC and the euro sign as \x80 but has
        // no snowman, so just the last character turns into "?".
        Type(form->Edit1, QString::fromUtf8("J\xC3\xBCrgen \xE2\x82\xAC \xE2\x98\x83"));
        form->Edit6->selectAll();
        Type(form->Edit6, QString::fromUtf8("\xD0\x96@\xF0\x9F\x98\x80\xE2\x98\x83"));
        ClickOk();
    });
    EXPECT_EQ(contacts.At(0).Name, "J\xFCrgen \x80 ?");
    // The emoji is two UTF-16 units but one character, so it gives a single "?".
    EXPECT_EQ(contacts.At(0).EMail, "?@??");
    // Four characters, three different ones, named before anything is kept.
    ASSERT_EQ(boxes.warnings.size(), 1u);
    // One warning covers all entries. The count takes the snowman twice, once from the name and
    // once from the e-mail, while the list names it once, in the order of first appearance.
    EXPECT_EQ(boxes.warnings[0],
              QString::fromUtf8("4 character(s) cannot be kept by the phone book and will "
                                "become \"?\":\n\n\xE2\x98\x83 \xD0\x96 \xF0\x9F\x98\x80\n\n"
                                "Choose OK to keep the text with \"?\", or Cancel to change it."));
}

TEST_F(EditorTest, CancelOnTheQuestionMarkWarningGoesBackToTheEntry)
{
    boxes.answer = false;
    bool stillOpen = false;
    QWidget* focused = nullptr;
    OpenNew([&] {
        Type(form->Edit1, "Ann");
        // "Łódź": Ł and ź are missing from Windows-1252 and ó is in it, which gives the 2 in the
        // warning. The literal is split because d is a hex digit and would be read as part of
        // \xB3.
        Type(form->Edit7, QString::fromUtf8("\xC5\x81\xC3\xB3"
                                            "d\xC5\xBA"));
        ClickOk();
        // Noted while the editor is still open, because the second OK closes it before the checks
        // below run.
        stillOpen = form->isVisible();
        focused = form->focusWidget();
        EXPECT_EQ(form->Edit7->text(), QString::fromUtf8("\xC5\x81\xC3\xB3"
                                                         "d\xC5\xBA"));
        // Mended, OK goes through without another question.
        form->Edit7->setText(QString::fromUtf8("L\xC3\xB3"
                                               "dz"));
        ClickOk();
    });
    EXPECT_TRUE(stillOpen);
    // The focus goes to the entry with the characters that would be lost, not to the first one.
    EXPECT_EQ(focused, form->Edit7);
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_TRUE(boxes.warnings[0].startsWith("2 character(s)")) << boxes.warnings[0].toStdString();
    ASSERT_EQ(contacts.Count(), 6);
    EXPECT_EQ(contacts.At(5).Notes, "L\xF3"
                                    "dz");
}

TEST(UnkeptCharacters, CountsEveryOneAndListsTwentyDifferentOnesThenAnEllipsis)
{
    QString text = QStringLiteral("ok \u00e9 \u20ac"); // all kept
    // 25 letters, each twice, give 50, and the emoji makes it 51. There are 26 different ones,
    // more than the 20 that are listed.
    for (int i = 0; i < 25; ++i)
        text += QChar(0x0410 + i) + QString(QChar(0x0410 + i)); // Cyrillic, each twice
    text += QString::fromUtf8("\xF0\x9F\x98\x80");              // one pair, one character
    const UnkeptCharacters unkept = FindUnkeptCharacters(text);
    EXPECT_EQ(unkept.Count, 51);
    QStringList expected;
    // The first twenty in order of appearance, then the ellipsis; the other five letters and the
    // emoji show up in the count alone.
    for (int i = 0; i < 20; ++i)
        expected += QString(QChar(0x0410 + i));
    expected += QString::fromUtf8("\xE2\x80\xA6");
    EXPECT_EQ(unkept.Distinct, expected.join(QLatin1Char(' ')));
    EXPECT_EQ(FindUnkeptCharacters(QStringLiteral("J\u00fcrgen \u20ac")).Count, 0);
}

TEST_F(EditorTest, TextsTheCodePageHoldsAskNothing)
{
    // Stored bytes the entry cannot show as they are (the five unassigned
    // ones) come back untouched, and typed Windows-1252 letters fit.
    contacts.At(0).Notes = "\x81\x8D\x8F\x90\x9D";
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        // Typed into another entry than the one with the odd bytes, so the notes are stored back
        // without having been touched.
        Type(form->Edit2, QString::fromUtf8(" \xE2\x80\x9Cquoted\xE2\x80\x9D \xC3\x9F"));
        ClickOk();
    });
    // The multiple mode goes through OK with the same stored bytes and must not ask either.
    OpenMultiple([&] { ClickOk(); });
    EXPECT_TRUE(boxes.warnings.empty());
    EXPECT_EQ(contacts.At(0).Notes, "\x81\x8D\x8F\x90\x9D");
}

TEST_F(EditorTest, MultipleChangesOnlyTheCategoriesOfTheSelected)
{
    // One of the selected contacts starts with another category, so the test shows that it is
    // overwritten like the rest.
    contacts.At(3).Category = 7;
    for (int i : {1, 3, 4})
        contacts.SetSelected(i, true);
    std::vector<Contact> before;
    for (int i = 0; i < contacts.Count(); ++i)
        before.push_back(contacts.At(i));
    OpenMultiple([&] {
        EXPECT_EQ(form->windowTitle(), "Edit Multiple Contacts");
        // The disabled entries show the first selected contact, which is 1.
        EXPECT_EQ(EntryBytes(*form), FieldsInEntryOrder(contacts.At(1)));
        for (QLineEdit* e : TextEntries(*form))
            EXPECT_FALSE(e->isEnabled());
        EXPECT_TRUE(form->ComboBox1->isEnabled());
        EXPECT_EQ(form->ComboBox1->currentIndex(), 3);
        form->ComboBox1->setCurrentIndex(11);
        ClickOk();
    });
    for (int i = 0; i < contacts.Count(); ++i) {
        Contact expected = before[i];
        if (i == 1 || i == 3 || i == 4)
            expected.Category = 11;
        // Compares whole contacts, so a text field written by mistake would show up as well as a
        // wrong category.
        EXPECT_EQ(contacts.At(i), expected) << i;
    }
    EXPECT_TRUE(contacts.Modified);

    // OK without touching the list gives all of them the first one's category.
    contacts.At(1).Category = 2;
    // Contacts 3 and 4 still have 11 from the first round and take the 2 over from contact 1.
    OpenMultiple([&] { ClickOk(); });
    for (int i : {1, 3, 4})
        EXPECT_EQ(contacts.At(i).Category, 2);
    EXPECT_EQ(contacts.At(0).Category, 3);
}

TEST_F(EditorTest, OkNeedsANameInEveryMode)
{
    // Edit: clearing the name disables OK, and Enter then does nothing.
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        form->Edit1->clear();
        EXPECT_FALSE(form->Button1->isEnabled());
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        QTest::keyClicks(form->Edit1, "A");
        EXPECT_TRUE(form->Button1->isEnabled());
        // Left empty and without OK: the stored name has to survive the closing, as checked below.
        form->Edit1->clear();
    });
    EXPECT_EQ(contacts.At(0).Name, "Ann");
    EXPECT_FALSE(contacts.Modified);

    // Multiple: an empty first name keeps OK disabled.
    contacts.At(0).Name.clear();
    // Contact 0, now without a name, remains the first selected, so its empty name decides over OK
    // although contact 1 has one.
    contacts.SetSelected(1, true);
    OpenMultiple([&] { EXPECT_FALSE(form->Button1->isEnabled()); });
    // A contact with a name opens with OK enabled, whatever the last opening left.
    contacts.SetSelected(0, false);
    OpenMultiple([&] { EXPECT_TRUE(form->Button1->isEnabled()); });
    OpenNew([&] { EXPECT_FALSE(form->Button1->isEnabled()); });
    EXPECT_FALSE(contacts.Modified);
}

TEST_F(EditorTest, CategoryOutsideTheListOpensWithNoEntryAndStoresMinusOne)
{
    // The list has the indices 0 to 14, so both 20 and -1 match no entry.
    contacts.At(0).Category = 20;
    contacts.At(2).Category = -1;
    contacts.SetSelected(0, true);
    OpenEdit([&] {
        EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
        ClickOk();
    });
    // OK stores the list's index as it stands, and with no entry chosen that is -1, so the 20 is
    // lost.
    EXPECT_EQ(contacts.At(0).Category, -1);

    contacts.At(0).Category = 20;
    contacts.SetSelected(2, true);
    OpenMultiple([&] {
        EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
        ClickOk();
    });
    // The first selected contact decides: its 20 opens as -1, and -1 goes to both.
    EXPECT_EQ(contacts.At(0).Category, -1);
    EXPECT_EQ(contacts.At(2).Category, -1);
    EXPECT_EQ(contacts.At(1).Category, 3);
}

TEST_F(EditorTest, CancelEscAndCloseBoxChangeNothing)
{
    // Two contacts are selected, so a write in the multiple mode would show up in more than one
    // place.
    contacts.SetSelected(0, true);
    contacts.SetSelected(1, true);
    std::vector<Contact> before;
    for (int i = 0; i < contacts.Count(); ++i)
        before.push_back(contacts.At(i));
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Cancel", [&] { form->Button2->click(); }},
        {"Esc",
         [&] {
             // A disabled widget takes no keys, and Edit1 is disabled in the multiple mode, so Esc
             // goes to the category list then. The cast gives both branches of the conditional one
             // type.
             QTest::keyClick(form->Edit1->isEnabled() ? static_cast<QWidget*>(form->Edit1)
                                                      : form->ComboBox1,
                             Qt::Key_Escape);
         }},
        {"close box", [&] { form->close(); }},
    };
    for (auto& [way, leave] : ways) {
        auto change = [&] {
            if (form->Edit1->isEnabled())
                QTest::keyClicks(form->Edit1, "changed");
            form->ComboBox1->setCurrentIndex(12);
            leave();
            // Checked within the callback, so it is the way out itself that has closed the editor.
            EXPECT_FALSE(form->isVisible()) << way;
        };
        OpenNew(change);
        OpenEdit(change);
        OpenMultiple(change);
        EXPECT_EQ(form->result(), QDialog::Rejected) << way;
    }
    ASSERT_EQ(contacts.Count(), 5);
    for (int i = 0; i < contacts.Count(); ++i)
        EXPECT_EQ(contacts.At(i), before[i]) << i;
    EXPECT_FALSE(contacts.Modified);
}

TEST_F(EditorTest, EveryOpeningRefillsAllEntries)
{
    contacts.SetSelected(4, true);
    // Typed and then dropped without OK; the text must not come back in any later opening.
    OpenEdit([&] { QTest::keyClicks(form->Edit3, " more"); });
    OpenNew([&] {
        for (QLineEdit* e : TextEntries(*form))
            EXPECT_TRUE(e->text().isEmpty());
        EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    });
    OpenMultiple([&] {}); // disables the entries
    OpenEdit([&] {
        // Follows the opening that disabled the entries, so this one has to refill them and enable
        // them again.
        EXPECT_EQ(EntryBytes(*form), FieldsInEntryOrder(contacts.At(4)));
        for (QLineEdit* e : TextEntries(*form))
            EXPECT_TRUE(e->isEnabled());
    });
}

// Counts what the list tells its view.
struct RecordingView : ContactListView
{
    // Resets and single changes are counted apart, since the test is about which of the two the
    // list sends.
    int resets = 0, changed = 0;
    void ContactsReset() override { ++resets; }
    void ContactsInserted(int, int) override {}
    void ContactsAboutToBeRemoved(int, int) override {}
    void ContactsRemoved(int, int) override {}
    void ContactChanged(int) override { ++changed; }
    void StateChanged(int, int) override {}
    void MakeVisible(int) override {}
    void MakeWhollyVisible(int) override {}
    void SetViewHidden(bool) override {}
};

TEST_F(EditorTest, ViewHearsOfChangedContacts)
{
    RecordingView view;
    // The list is given the address of a local object and belongs to the fixture, which outlives
    // it, so the view has to be unbound before the test ends.
    contacts.Bind(&view);
    contacts.SetSelected(1, true);
    OpenEdit([&] { ClickOk(); });
    EXPECT_EQ(view.changed, 1);

    // A category change of many contacts reaches the view as one reset.
    for (int i = 0; i < 1000; ++i)
        contacts.Add(MakeContact("m"));
    contacts.SelectAll(true);
    // Zeroes the counters, which may have moved during the adding and selecting. The object keeps
    // its address, so the binding stays valid.
    view = RecordingView{};
    OpenMultiple([&] {
        form->ComboBox1->setCurrentIndex(6);
        ClickOk();
    });
    // 1005 contacts are selected, and one message each would mean 1005 calls.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.changed, 0);
    // The last contact: 5 from the fixture and 1000 added give positions up to 1004.
    EXPECT_EQ(contacts.At(1004).Category, 6);
    contacts.Bind(nullptr);
}

} // namespace
} // namespace karvel::test
