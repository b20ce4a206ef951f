// The list views keep their selection in the contact list's marks. A random
// walk of clicks, drags, keys, the wheel and the window's own selection
// commands is sent to the window's view and to a plain Qt view of the same
// model and size, which keeps Qt's own selection; after every step the
// list's marks, its focus and the status line must say what the plain view
// holds (in the details style also where it is scrolled to), and the
// painted rows must show the marks. Letters typed into both views must move
// them to the same contact, as Qt's own search of the captions does.
#include "PlainListView.h"
#include "WindowFixture.h"

#include "mainwindow/DetailsTable.h"
#include "mainwindow/IconGridView.h"

#include "mainwindow/ListSelectionModel.h"

#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <chrono>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace karvel::test {
namespace {

constexpr int LargeIcons = 0;
constexpr int SmallIcons = 1;
constexpr int List = 2;
constexpr int Details = 3;

class SelectionWalk : public WindowTest
{
protected:
    void TearDown() override
    {
        if (typing)
            QApplication::setKeyboardInputInterval(interval);
        WindowTest::TearDown();
    }

    // The window in `style` with `count` contacts, and the plain view.
    void Open(int style, int count) { Open(style, NumberedContacts(count)); }
    void Open(int style, const std::vector<Contact>& contacts)
    {
        TForm1& f = Start();
        {
            ContactListUpdate bulk(f.Contacts);
            for (const Contact& c : contacts)
                f.Contacts.Add(c);
        }
        f.SetViewStyle(style);
        f.resize(640, 480);
        f.show();
        QApplication::processEvents();
        ours = f.ListView1->CurrentView();

        if (style == Details) {
            auto* tree = new QTreeView;
            auto* mine = static_cast<DetailsTable*>(ours);
            tree->setRootIsDecorated(false);
            tree->setUniformRowHeights(true);
            tree->setAllColumnsShowFocus(true);
            tree->setItemsExpandable(false);
            tree->setIconSize(mine->iconSize());
            tree->header()->setStretchLastSection(false);
            plain.reset(tree);
            tree->setModel(f.Model);
            for (int c = 0; c < ContactListModel::ColumnCount; ++c)
                tree->header()->resizeSection(c, mine->horizontalHeader()->sectionSize(c));
        } else {
            plain = PlainListViewLike(*static_cast<IconGridView*>(ours));
        }
        plain->setSelectionMode(ours->selectionMode());
        plain->setSelectionBehavior(ours->selectionBehavior());
        plain->setFont(ours->font());
        plain->resize(ours->size());
        plain->show();
        QApplication::processEvents();
        ASSERT_EQ(plain->viewport()->size(), ours->viewport()->size());
        if (style == Details && f.Contacts.Count() > 1) {
            const QModelIndex second = f.Model->index(1, 0);
            ASSERT_EQ(ours->visualRect(second), plain->visualRect(second));
        }
        MirrorWindowChange();
    }

    TForm1& Form() { return *form; }

    // The window changed the marks itself: the plain view is told as the
    // window's views were before, one new selection of runs and the focus.
    void MirrorWindowChange()
    {
        TForm1& f = Form();
        f.FlushListChanges();
        QItemSelectionModel* sel = plain->selectionModel();
        QItemSelection runs;
        const int n = f.Contacts.Count();
        for (int i = 0; i < n; ++i) {
            if (!f.Contacts.IsSelected(i))
                continue;
            int j = i;
            while (j + 1 < n && f.Contacts.IsSelected(j + 1))
                ++j;
            runs.append(QItemSelectionRange(f.Model->index(i, 0),
                                            f.Model->index(j, ContactListModel::ColumnCount - 1)));
            i = j;
        }
        sel->select(QItemSelection(), QItemSelectionModel::Clear);
        if (!runs.isEmpty())
            sel->select(runs, QItemSelectionModel::Select);
        const int focused = f.Contacts.Focused();
        if (focused < 0)
            sel->clearCurrentIndex();
        else // in the column the window's view keeps, which typing searches
            sel->setCurrentIndex(
                f.Model->index(focused, std::max(ours->currentIndex().column(), 0)),
                QItemSelectionModel::NoUpdate);
    }

    // Both views get the same input.
    template <class Send> void ToBoth(Send&& send)
    {
        TForm1& f = Form();
        // The window fits its columns as contacts come and go; the plain view
        // takes the same columns, so that a click meets the same row in both.
        if (auto* tree = dynamic_cast<QTreeView*>(plain.get())) {
            for (int c = 0; c < ContactListModel::ColumnCount; ++c)
                tree->header()->resizeSection(
                    c, static_cast<DetailsTable*>(ours)->horizontalHeader()->sectionSize(c));
            QApplication::processEvents();
            // A tree measures its rows by the columns in sight: laid out again
            // while scrolled to the right, past the pictures, its rows shrink
            // to the text's height. The details view keeps the rows' height,
            // so the plain tree is laid out again from the left edge.
            const QModelIndex first = f.Model->index(0, 0);
            if (first.isValid() &&
                tree->visualRect(first).height() != ours->visualRect(first).height()) {
                tree->horizontalScrollBar()->setValue(0);
                tree->doItemsLayout();
            }
            tree->horizontalScrollBar()->setValue(ours->horizontalScrollBar()->value());
            tree->verticalScrollBar()->setValue(ours->verticalScrollBar()->value());
        }
        sentToBoth = true;
        send(ours);
        send(plain.get());
        QApplication::processEvents();
    }

    static void Drag(QAbstractItemView* view, QPoint from, QPoint to, Qt::KeyboardModifiers mods)
    {
        QWidget* port = view->viewport();
        QTest::mousePress(port, Qt::LeftButton, mods, from);
        // QTest moves without buttons; a drag needs the button held.
        QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         mods);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, mods, to);
    }

    // Letters typed add up for the whole walk; a pause of a few milliseconds
    // under an interval of one starts a new search in both views.
    void StartTyping()
    {
        typing = true;
        interval = QApplication::keyboardInputInterval();
        QApplication::setKeyboardInputInterval(60000);
    }

    std::string Type(std::mt19937& rng)
    {
        // Letters of the names below in both cases, accented ones whose
        // capitals lie elsewhere in the code page, and some that no name
        // begins with.
        static const char16_t letters[] = {
            u'a',      u'A',      u'b',      u'B',      u'n',      u'N',      u'\u00E4',
            u'\u00C4', u'\u00E9', u'\u00C9', u'\u0161', u'\u0160', u'\u00FF', u'\u0178',
            u'\u00B5', u'\u03BC', u's',      u'S',      u'\u00DF', u'z',      u'1',
            u' ',      u'q',      u'\u20AC', u'C',      u'o'};
        // The same letter again steps from match to match.
        if (rng() % 3)
            lastLetter = letters[rng() % std::size(letters)];
        const QChar c(lastLetter);
        const bool pause = rng() % 4 == 0;
        std::ostringstream what;
        what << (pause ? "pause, " : "") << "type U+" << std::hex << int(c.unicode());
        if (pause) {
            QApplication::setKeyboardInputInterval(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int key = c.isLetter() && c.unicode() < 128
                            ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                        : c == u' ' ? int(Qt::Key_Space)
                                    : c.toUpper().unicode();
        ToBoth([&](QAbstractItemView* v) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(v, &press);
            QApplication::sendEvent(v, &release);
        });
        QApplication::setKeyboardInputInterval(60000);
        return what.str();
    }

    // One random step; returns what it did, for the failure message.
    std::string Step(std::mt19937& rng)
    {
        TForm1& f = Form();
        if (typing && rng() % 2)
            return Type(rng);
        const QSize size = ours->viewport()->size();
        auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto point = [&] { return QPoint(any(size.width()), any(size.height())); };
        const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ControlModifier,
                                                   Qt::ShiftModifier,
                                                   Qt::ControlModifier | Qt::ShiftModifier};
        const Qt::KeyboardModifiers mods = modifiers[any(4)];
        std::ostringstream what;
        what << "mods " << mods.toInt() << ": ";
        switch (any(13)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const QPoint at = point();
            const Qt::MouseButton button = any(5) == 0 ? Qt::RightButton : Qt::LeftButton;
            what << (button == Qt::RightButton ? "right " : "") << "click at " << at.x() << ","
                 << at.y();
            ToBoth(
                [&](QAbstractItemView* v) { QTest::mouseClick(v->viewport(), button, mods, at); });
            break;
        }
        case 4: {
            const QPoint from = point(), to = point();
            what << "drag " << from.x() << "," << from.y() << " to " << to.x() << "," << to.y();
            ToBoth([&](QAbstractItemView* v) { Drag(v, from, to, mods); });
            break;
        }
        case 5:
        case 6:
        case 7:
        case 8: {
            const Qt::Key keys[] = {Qt::Key_Down,     Qt::Key_Up,     Qt::Key_Left, Qt::Key_Right,
                                    Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End,
                                    Qt::Key_Space,    Qt::Key_A};
            const int k = any(10);
            // Plain A would search the captions; only Ctrl+A, Select All.
            const Qt::KeyboardModifiers keyMods = keys[k] == Qt::Key_A ? Qt::ControlModifier : mods;
            what << "key " << keys[k] << " mods " << keyMods.toInt();
            ToBoth([&](QAbstractItemView* v) { QTest::keyClick(v, keys[k], keyMods); });
            break;
        }
        case 12: {
            // The wheel, a notch or three up or down, scrolls as many rows.
            const QPoint at = point();
            const int notches = (any(2) ? 1 : -1) * (1 + 2 * any(2));
            what << "wheel " << notches << " at " << at.x() << "," << at.y();
            ToBoth([&](QAbstractItemView* v) {
                QWheelEvent wheel(at, v->viewport()->mapToGlobal(at), QPoint(),
                                  QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(v->viewport(), &wheel);
            });
            break;
        }
        case 9:
            what << (any(2) ? "Select All" : "Invert Selection");
            (any(2) ? f.SelectAll1Click() : f.InvertSelection1Click());
            MirrorWindowChange();
            break;
        case 10: {
            // The shape a Find leaves: every k-th contact, the focus on one.
            const int n = f.Contacts.Count();
            const int step = 2 + any(7), offset = any(step);
            what << "every " << step << "th from " << offset;
            f.Contacts.SelectAll(false);
            for (int i = offset; i < n; i += step)
                f.Contacts.SetSelected(i, true);
            if (n > 0)
                f.Contacts.SetFocused(std::min(offset, n - 1), true);
            MirrorWindowChange();
            break;
        }
        default: {
            const int n = f.Contacts.Count();
            if (n == 0)
                break;
            const int i = any(n);
            what << "delete " << i;
            f.Contacts.Delete(i);
            MirrorWindowChange();
            break;
        }
        }
        return what.str();
    }

    void ExpectSame(const std::string& step)
    {
        TForm1& f = Form();
        f.FlushListChanges();
        QApplication::processEvents();
        const int n = f.Contacts.Count();
        std::vector<bool> held(static_cast<std::size_t>(n));
        int count = 0;
        // A contact is selected when its caption (column 0) is: the icon
        // styles select that column alone.
        for (const QItemSelectionRange& r : plain->selectionModel()->selection())
            for (int i = r.left() > 0 ? n : std::max(r.top(), 0); i <= r.bottom() && i < n; ++i)
                held[static_cast<std::size_t>(i)] = true;
        for (int i = 0; i < n; ++i) {
            count += held[static_cast<std::size_t>(i)];
            ASSERT_EQ(f.Contacts.IsSelected(i), held[static_cast<std::size_t>(i)])
                << "contact " << i << " after " << step;
        }
        ASSERT_EQ(f.Contacts.SelectedCount(), count) << step;
        const QModelIndex current = plain->selectionModel()->currentIndex();
        ASSERT_EQ(f.Contacts.Focused(), current.isValid() ? current.row() : -1) << step;
        // Typing searches the column of the current item.
        if (typing && current.isValid()) {
            ASSERT_EQ(ours->currentIndex().column(), current.column()) << step;
        }
        // The details view scrolls as the tree does, so that the next click
        // lands on the same row and column in both. (After a change the
        // window made, the tree may have measured its rows by the columns in
        // sight, see ToBoth, and scrolled by its own measure.)
        if (dynamic_cast<QTreeView*>(plain.get()) && sentToBoth) {
            ASSERT_EQ(ours->verticalScrollBar()->value(), plain->verticalScrollBar()->value())
                << step;
            ASSERT_EQ(ours->horizontalScrollBar()->value(), plain->horizontalScrollBar()->value())
                << step;
            ASSERT_EQ(ours->currentIndex(), plain->currentIndex()) << step;
        }
        const QString status = count ? QStringLiteral("%1 object(s), %2 selected").arg(n).arg(count)
                                     : QStringLiteral("%1 object(s)").arg(n);
        ASSERT_EQ(Panel(0), status) << step;
        // The icon views scroll as the plain one does.
        if (dynamic_cast<QListView*>(plain.get())) {
            ASSERT_EQ(ours->verticalScrollBar()->value(), plain->verticalScrollBar()->value())
                << step;
            ASSERT_EQ(ours->horizontalScrollBar()->value(), plain->horizontalScrollBar()->value())
                << step;
        }
    }

    // Each painted row of the details view shows its contact's mark: a pixel
    // near the top of the Name cell, clear of text and picture.
    void ExpectPaintedMarks(const std::string& step)
    {
        TForm1& f = Form();
        const QImage image = ours->viewport()->grab().toImage();
        const QColor highlight = ours->palette().color(QPalette::Active, QPalette::Highlight);
        int checked = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QModelIndex index = ours->indexAt(QPoint(2, y));
            if (!index.isValid() || index.row() == f.Contacts.Focused())
                continue;
            const QRect cell = ours->visualRect(index);
            if (y != cell.top() + 1 || cell.bottom() >= image.height())
                continue;
            const bool painted = image.pixelColor(cell.center().x(), y) == highlight;
            ASSERT_EQ(painted, f.Contacts.IsSelected(index.row()))
                << "row " << index.row() << " after " << step;
            ++checked;
        }
        ASSERT_GT(checked, 0);
    }

    void Walk(int steps, unsigned seed, bool checkPaint)
    {
        std::mt19937 rng(seed);
        ExpectSame("the start");
        for (int s = 0; s < steps; ++s) {
            sentToBoth = false;
            const std::string step = "step " + std::to_string(s) + ", " + Step(rng);
            ExpectSame(step);
            if (HasFatalFailure())
                return;
            if (checkPaint && s % 10 == 0 && Form().Contacts.Count() > 40) {
                ExpectPaintedMarks(step);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    QAbstractItemView* ours = nullptr;
    std::unique_ptr<QAbstractItemView> plain;
    bool typing = false;
    bool sentToBoth = false; // the step was input to both views
    int interval = 0;
    char16_t lastLetter = u'a';
};

// Names and companies that begin alike but for case, accents, length or a
// character the code page lacks; some empty.
std::vector<Contact> TypingContacts(int count, unsigned seed)
{
    static const char* const texts[] = {"Anna",
                                        "anders",
                                        "\xC4rger",
                                        "\xE4pfel",
                                        "\xC9mile",
                                        "\xE9lan",
                                        "\x8A\xE1rka",
                                        "\x9Aimon",
                                        "\x9Fves",
                                        "\xFFvonne",
                                        "Bob",
                                        "Bo",
                                        "B",
                                        "",
                                        "bbb",
                                        "Zo\xEB",
                                        "\xB5m",
                                        "Stra\xDF"
                                        "e",
                                        "STRASSE",
                                        "1st",
                                        " space",
                                        "Nils",
                                        "nina",
                                        "\x80uro",
                                        "Co",
                                        "Cora",
                                        "c\x81",
                                        "Ss",
                                        "s"};
    std::mt19937 rng(seed);
    std::vector<Contact> contacts;
    for (int i = 0; i < count; ++i)
        contacts.push_back(
            Person(texts[rng() % std::size(texts)], texts[rng() % std::size(texts)]));
    return contacts;
}

// Each style with a list that fits in sight and one that scrolls far; the
// typing walks search names that differ in case and accents.
struct WalkCase
{
    const char* name;
    int style;
    int count;
    bool typing;
    unsigned openSeed; // of the typing contacts
    int steps;
    unsigned walkSeed;
    bool checkPaint;
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionWalks : public SelectionWalk, public ::testing::WithParamInterface<WalkCase>
{
};

TEST_P(SelectionWalks, MarksFocusAndStatusAreThePlainViews)
{
    const WalkCase& c = GetParam();
    if (c.typing) {
        Open(c.style, TypingContacts(c.count, c.openSeed));
        StartTyping();
    } else {
        Open(c.style, c.count);
    }
    Walk(c.steps, c.walkSeed, c.checkPaint);
}

// Columns wider than the window: Left and Right scroll them, and clicks and
// bands land on columns scrolled out of sight.
TEST_F(SelectionWalk, DetailsWiderThanTheWindow)
{
    std::vector<Contact> contacts = NumberedContacts(60);
    for (Contact& c : contacts) {
        c.Address = "Long Street " + std::string(c.Name.size() * 3, 'x') + " 12, Springfield";
        c.Notes = "a note long enough to need the horizontal scroll bar " + c.Name;
    }
    Open(Details, contacts);
    ASSERT_GT(ours->horizontalScrollBar()->maximum(), 0);
    Walk(400, 11, false);
}

INSTANTIATE_TEST_SUITE_P(
    , SelectionWalks,
    ::testing::Values(WalkCase{"DetailsSmallList", Details, 30, false, 0, 400, 1, false},
                      WalkCase{"DetailsLargeList", Details, 20000, false, 0, 150, 2, true},
                      WalkCase{"LargeIconsSmallList", LargeIcons, 30, false, 0, 400, 3, false},
                      WalkCase{"LargeIconsLargeList", LargeIcons, 20000, false, 0, 150, 4, false},
                      WalkCase{"SmallIconsSmallList", SmallIcons, 30, false, 0, 400, 11, false},
                      WalkCase{"SmallIconsLargeList", SmallIcons, 20000, false, 0, 150, 12, false},
                      WalkCase{"ListSmallList", List, 30, false, 0, 400, 13, false},
                      WalkCase{"ListLargeList", List, 20000, false, 0, 150, 14, false},
                      WalkCase{"TypingInDetails", Details, 60, true, 5, 400, 6, false},
                      WalkCase{"TypingInLargeIcons", LargeIcons, 60, true, 7, 400, 8, false},
                      WalkCase{"TypingInALargeList", Details, 20000, true, 9, 150, 10, false},
                      // long enough for the list's workers to search together
                      WalkCase{"TypingInAListSearchedInPieces", Details, 40000, true, 15, 100, 16,
                               false}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace karvel::test
