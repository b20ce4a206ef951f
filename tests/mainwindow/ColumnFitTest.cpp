// The details columns fit their widest text; inserting or removing a few
// contacts measures those alone, and must end where measuring the whole
// list again would.
#include "WindowFixture.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/EarlyColumnFit.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QTest>
#include <future>

namespace karvel::test {
namespace {

class ColumnFit : public WindowTest
{
protected:
    // The widths a fresh fit of the whole list gives.
    std::array<int, 7> Refitted(TForm1& f)
    {
        const std::array<int, 7> now = f.ListView1->ColumnWidths();
        f.ListView1->FitColumns();
        const std::array<int, 7> fresh = f.ListView1->ColumnWidths();
        EXPECT_EQ(now, fresh);
        return fresh;
    }
};

TEST_F(ColumnFit, InsertsAndDeletesEndWhereAFreshFitWould)
{
    TForm1& f = Start();
    for (const Contact& c : NumberedContacts(50))
        f.Contacts.Add(c);
    f.Details1->trigger();
    QApplication::processEvents();
    const std::array<int, 7> start = Refitted(f);

    // A wider company widens that column alone.
    f.Contacts.Insert(10, Person("Al", "A company name much wider than any other one"));
    QApplication::processEvents();
    const std::array<int, 7> wider = Refitted(f);
    EXPECT_GT(wider[1], start[1]);
    EXPECT_EQ(wider[0], start[0]);

    // Removing a contact that holds no widest text changes nothing; removing
    // the one that does narrows the column again.
    f.Contacts.Delete(20);
    QApplication::processEvents();
    EXPECT_EQ(Refitted(f), wider);
    f.Contacts.Delete(10);
    QApplication::processEvents();
    EXPECT_EQ(Refitted(f), start);

    // Of two contacts with the widest text, removing one keeps the width.
    f.Contacts.Add(Person("Bo", "A company name much wider than any other one"));
    f.Contacts.Add(Person("Cy", "A company name much wider than any other one"));
    QApplication::processEvents();
    f.Contacts.Delete(f.Contacts.Count() - 1);
    QApplication::processEvents();
    EXPECT_EQ(Refitted(f), wider);

    // A column held wide by its title grows only once a text outgrows it.
    Contact shortFax = Person("Di");
    shortFax.Fax = "12";
    f.Contacts.Add(shortFax);
    QApplication::processEvents();
    Refitted(f);
}

// Delete of many selected contacts removes them in one step and resets the
// list; the columns then keep their widths, unless the removed contacts held
// every text as wide as a column's widest.
TEST_F(ColumnFit, DeletingManySelectedEndsWhereAFreshFitWould)
{
    TForm1& f = Start();
    for (const Contact& c : NumberedContacts(600))
        f.Contacts.Add(c);
    for (const char* name : {"Wide", "Wider"})
        f.Contacts.Add(Person(name, "A company name much wider than any other one"));
    f.Details1->trigger();
    QApplication::processEvents();
    const std::array<int, 7> wider = Refitted(f);

    // Every other contact from `from` on, more than are removed one by one,
    // and the last one, which has the wide company.
    const auto deleteSelected = [&](int from) {
        for (int i = 0; i < f.Contacts.Count(); ++i)
            f.Contacts.SetSelected(i, i == f.Contacts.Count() - 1 ||
                                          (i >= from && i < from + 580 && (i - from) % 2 == 0));
        QApplication::processEvents(); // the Edit menu follows the selection
        f.Delete1->trigger();
        QApplication::processEvents();
    };
    deleteSelected(0); // one of the two wide ones goes
    EXPECT_EQ(f.Contacts.Count(), 311);
    for (int col = 0; col < 7; ++col) // what shows, after the reset
        EXPECT_EQ(f.ListView1->DetailsView()->horizontalHeader()->sectionSize(col),
                  wider[static_cast<std::size_t>(col)])
            << col;
    EXPECT_EQ(Refitted(f), wider);
    deleteSelected(1); // the other one
    EXPECT_EQ(f.Contacts.Count(), 155);
    EXPECT_LT(Refitted(f)[1], wider[1]);
}

// While another style shows, changed texts are measured once the user pauses;
// a switch to details before or after that finds the columns fitted.
TEST_F(ColumnFit, ChangesInAnotherStyleAreFittedBeforeDetailsShow)
{
    TForm1& f = Start();
    for (const Contact& c : NumberedContacts(50))
        f.Contacts.Add(c);
    f.LargeIcons1->trigger();
    QApplication::processEvents();
    const std::string wide = "A company name much wider than any other one";

    // Switched to at once, before the pause.
    f.Contacts.At(5).Company = wide;
    f.Contacts.Changed(5);
    f.Details1->trigger();
    const std::array<int, 7> wider = Refitted(f);

    // Switched to after the pause: the columns were fitted meanwhile, and
    // the switch finds them as a fresh fit would.
    f.LargeIcons1->trigger();
    QApplication::processEvents();
    f.Contacts.At(5).Company = "Short";
    f.Contacts.Changed(5);
    QDeadlineTimer pause(5000);
    while (f.ListView1->ColumnWidths()[1] >= wider[1] && !pause.hasExpired())
        QTest::qWait(10);
    EXPECT_LT(f.ListView1->ColumnWidths()[1], wider[1]) << "not fitted while large icons show";
    f.Details1->trigger();
    EXPECT_LT(Refitted(f)[1], wider[1]);
}

// A long list arriving while another style shows: the switch to details
// fits the columns to it (measured on the list's threads) and shows every row.
TEST_F(ColumnFit, LongListArrivingInAnotherStyleIsFittedAndShownWhole)
{
    TForm1& f = Start();
    f.LargeIcons1->trigger();
    f.resize(640, 480);
    f.show();
    QApplication::processEvents();
    std::vector<Contact> many = NumberedContacts(40000);
    many[39999].Address = "An address wider than any other one in the whole list";
    {
        ContactListUpdate bulk(f.Contacts);
        for (const Contact& c : many)
            f.Contacts.Add(c);
    }
    f.SetViewStyle(3); // at once, before the pause after which the hidden columns are fitted
    const std::array<int, 7> fitted = Refitted(f);
    EXPECT_GT(fitted[5], fitted[4]);
    // Every row is there: the last one is where the row height puts it.
    auto* tree = f.ListView1->DetailsView();
    tree->scrollToBottom();
    QApplication::processEvents();
    const QRect last = tree->visualRect(f.Model->index(39999, 0));
    ASSERT_TRUE(last.isValid());
    EXPECT_TRUE(tree->viewport()->rect().intersects(last));
    EXPECT_EQ(tree->indexAt(last.center()).row(), 39999);
}

// Contacts of the early read are measured as they are decoded, or at the
// end of the read when the font's advances came after them; either way the
// result is that of measuring every text of the list, with the count of
// each column's widest texts.
TEST(EarlyColumnFit, ContactsDecodedBeforeAndAfterTheAdvancesGiveTheWidestOfAll)
{
    CharacterAdvances advances{};
    for (int b = 0; b < 256; ++b)
        advances[static_cast<std::size_t>(b)] = 3 + b % 11;
    std::vector<Contact> contacts = NumberedContacts(3000);
    contacts[10].Name = contacts[2900].Name = "Wmwmwmwm Wmwmwmwm"; // two hold the widest
    contacts[1700].Notes = std::string(100, 'z');
    ContactList list;
    for (const Contact& c : contacts)
        list.Add(c);

    // Measured here text by text, without the shortcut that skips short ones.
    const TextMeasure measure(advances);
    ColumnWidest expected;
    for (const Contact& c : contacts) {
        const std::array<int, ColumnCount> w = measure.Widths(c);
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (w[k] > expected.width[k])
                expected.holders[k] = 0;
            expected.width[k] = std::max(expected.width[k], w[k]);
            expected.holders[k] += w[k] == expected.width[k];
        }
    }
    ASSERT_EQ(expected.holders[0], 2);

    const auto tell = [&](EarlyColumnFit& fit, int first, int last) {
        for (int at = first; at < last; at += 256)
            fit.Decoded(at, &contacts[static_cast<std::size_t>(at)], std::min(256, last - at));
    };
    // Half before the advances, half after.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EarlyColumnFit fit([&] {
        released.wait();
        return advances;
    });
    tell(fit, 1500, 3000);
    release.set_value();
    fit.WaitForAdvances();
    tell(fit, 0, 1500);
    fit.Finish(list);
    ASSERT_TRUE(fit.Whole());
    EXPECT_EQ(fit.Advances(), advances);
    EXPECT_EQ(fit.Widest(), expected);

    // All after the advances.
    EarlyColumnFit ready([&] { return advances; });
    ready.WaitForAdvances();
    tell(ready, 0, 3000);
    ready.Finish(list);
    ASSERT_TRUE(ready.Whole());
    EXPECT_EQ(ready.Widest(), expected);

    // A read that told of contacts the list did not take (the file changed
    // as it was read) leaves the measuring to the window.
    EarlyColumnFit more([&] { return advances; });
    tell(more, 0, 3000);
    tell(more, 2048, 2304);
    more.Finish(list);
    EXPECT_FALSE(more.Whole());
}

} // namespace
} // namespace karvel::test
