// The icon styles' layout on the real main window: one cell size whatever
// the contacts, captions on at most two lines, a highlight that stays in its
// cell, and icons that stay where they are on a resize unless Auto Arrange is on.
#include "PlainListView.h"
#include "WindowFixture.h"

#include "mainwindow/DetailsTable.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/LargeIconCell.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QTest>

namespace karvel::test {
namespace {

std::vector<QRect> ItemRects(TForm1& f)
{
    IconGridView* icons = f.ListView1->IconView();
    std::vector<QRect> rects;
    for (int row = 0; row < f.Model->rowCount(); ++row)
        rects.push_back(icons->visualRect(f.Model->index(row, 0)));
    return rects;
}

const std::string LongName = "Bartholomew Featherstonehaugh-Smythe Jr";

TEST_F(WindowTest, LargeIconCellsHaveOneSizeWhateverTheFirstContact)
{
    std::vector<QRect> firstRun;
    for (const std::string& first : {LongName, std::string("Al")}) {
        SCOPED_TRACE(first);
        Start();
        form->resize(640, 480);
        form->show();
        for (const char* name : {first.c_str(), "Zoe Adams", "Christina Montgomery-Williams", "Bob",
                                 "Li", "Maximilian Alexander Wolfgang", "Jo", "Ned", "Ray"})
            form->Contacts.Add(Person(name));
        QApplication::processEvents();
        ASSERT_EQ(form->ListView1->ViewStyle(), 0);
        IconGridView* icons = form->ListView1->IconView();
        const QSize grid = icons->gridSize();
        const std::vector<QRect> rects = ItemRects(*form);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].size(), LargeIconCell::ItemSize(icons->font())) << "row " << i;
            EXPECT_LE(rects[i].width(), grid.width());
            EXPECT_LE(rects[i].height(), grid.height());
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << "rows " << j << " and " << i;
        }
        // More than one row of icons, so that rows cannot overlap unseen.
        EXPECT_GT(rects.back().top(), rects.front().top());
        if (firstRun.empty())
            firstRun = rects;
        else
            EXPECT_EQ(rects, firstRun);
        form->hide();
        form.reset();
    }
}

TEST_F(WindowTest, LargeIconCaptionsWrapOnTwoLinesAtMost)
{
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        QString caption;
        int width;
        QStringList expected; // empty: only the rules below are checked
    };
    const int cell = 70;
    const std::vector<Case> cases = {
        {"Bob", cell, {"Bob"}},
        {"Zoe Adams", fm.horizontalAdvance("Zoe Adams") - 1, {"Zoe", "Adams"}},
        {"Gregory Peck", fm.horizontalAdvance("Gregory "), {"Gregory", "Peck"}},
        {"", cell, {}},
        {QString::fromStdString(LongName), cell, {}},
        {QString(40, QChar('W')), cell, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const QStringList lines = LargeIconCell::CaptionLines(c.caption, font, c.width);
        if (c.caption.isEmpty() || !c.expected.isEmpty()) {
            EXPECT_EQ(lines, c.expected);
            continue;
        }
        // Too long for two lines: both lines full width at most, the second
        // cut with an ellipsis, and what stands is the caption's start.
        ASSERT_EQ(lines.size(), 2);
        for (const QString& line : lines) {
            EXPECT_FALSE(line.isEmpty());
            EXPECT_LE(fm.horizontalAdvance(line), c.width) << line.toStdString();
        }
        EXPECT_TRUE(lines[1].endsWith(ellipsis)) << lines[1].toStdString();
        QString shown = lines[0] + lines[1].chopped(1);
        shown.remove(' ');
        QString whole = c.caption;
        whole.remove(' ');
        EXPECT_TRUE(whole.startsWith(shown)) << shown.toStdString();
    }
}

TEST_F(WindowTest, LargeIconHighlightStaysInsideItsCell)
{
    TForm1& f = Start();
    f.resize(640, 480);
    f.show();
    for (int i = 0; i < 24; ++i)
        f.Contacts.Add(Person(i == 0 ? LongName : "Contact " + std::to_string(i)));
    f.Contacts.SetSelected(0, true);
    f.Model->Flush();
    QApplication::processEvents();
    IconGridView* icons = f.ListView1->IconView();
    const QRect own = icons->visualRect(f.Model->index(0, 0));
    const QImage shot = icons->viewport()->grab().toImage();
    const QRgb highlight = icons->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int inside = 0, outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == highlight)
                ++(own.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 0) << "the selected item shows no highlight";
    EXPECT_EQ(outside, 0) << "the highlight runs out of the item's cell " << own.x() << ","
                          << own.y() << " " << own.width() << "x" << own.height();
}

TEST_F(WindowTest, IconsStayWhereTheyAreOnAResizeWithoutAutoArrange)
{
    TForm1& f = Start();
    f.resize(640, 480);
    f.show();
    for (const Contact& c : NumberedContacts(40))
        f.Contacts.Add(c);
    // Long enough for the view's own delayed re-layout to have run.
    const auto resizeTo = [&](int width) {
        f.resize(width, f.height());
        QTest::qWait(250);
    };
    for (QAction* style : {f.LargeIcons1, f.SmallIcons1}) {
        SCOPED_TRACE(style->text().toStdString());
        style->trigger();
        QTest::qWait(250);
        ASSERT_FALSE(f.AutoArrange1->isChecked());
        const std::vector<QRect> before = ItemRects(f);
        resizeTo(420);
        EXPECT_EQ(ItemRects(f), before);
        resizeTo(900);
        EXPECT_EQ(ItemRects(f), before);
        resizeTo(640);
    }
    // With Auto Arrange the rows follow the new width.
    f.AutoArrange1->trigger();
    f.LargeIcons1->trigger();
    QTest::qWait(250);
    const std::vector<QRect> before = ItemRects(f);
    resizeTo(420);
    EXPECT_NE(ItemRects(f), before);
    const QRect viewport = f.ListView1->IconView()->viewport()->rect();
    for (const QRect& r : ItemRects(f))
        EXPECT_LE(r.right(), viewport.right());
}

// Every item's place, what each point of the viewport meets and the scroll
// bars, in each icon style, against a plain QListView of the same settings,
// model and size: as laid out, scrolled, after a resize that keeps the
// lines and after Arrange.
class IconViewTest : public WindowTest
{
protected:
    // The window shown at `size` with `count` numbered contacts.
    TForm1& Shown(int count, QSize size)
    {
        TForm1& f = Start();
        for (const Contact& contact : NumberedContacts(count))
            f.Contacts.Add(contact);
        f.resize(size);
        f.show();
        QApplication::processEvents();
        return f;
    }

    void Compare(QListView& plain, const std::string& when)
    {
        SCOPED_TRACE(when);
        IconGridView& ours = *form->ListView1->IconView();
        // Layouts, then the scroll bars they show or hide, then the layouts
        // their coming or going may bring.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(ours.viewport()->size(), plain.viewport()->size());
        for (auto bars : {std::pair{ours.verticalScrollBar(), plain.verticalScrollBar()},
                          std::pair{ours.horizontalScrollBar(), plain.horizontalScrollBar()}}) {
            EXPECT_EQ(bars.first->minimum(), bars.second->minimum());
            EXPECT_EQ(bars.first->maximum(), bars.second->maximum());
            EXPECT_EQ(bars.first->pageStep(), bars.second->pageStep());
            EXPECT_EQ(bars.first->singleStep(), bars.second->singleStep());
            EXPECT_EQ(bars.first->isVisible(), bars.second->isVisible());
        }
        if (HasFailure())
            return;
        // At the start, in the middle and at the end of each bar.
        for (double at : {0.0, 0.5, 1.0}) {
            for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(&ours),
                                              static_cast<QAbstractScrollArea*>(&plain)})
                for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
                    bar->setValue(static_cast<int>(bar->maximum() * at));
            QApplication::processEvents();
            SCOPED_TRACE("scrolled to " + std::to_string(at));
            ExpectSamePlaces(plain);
            if (HasFailure())
                return;
        }
    }

    void ExpectSamePlaces(QListView& plain)
    {
        IconGridView& ours = *form->ListView1->IconView();
        QAbstractItemModel* model = ours.model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            ASSERT_EQ(ours.visualRect(index), plain.visualRect(index)) << "row " << row;
        }
        const QSize port = ours.viewport()->size();
        for (int y = -2; y < port.height() + 2; y += 3)
            for (int x = -2; x < port.width() + 2; x += 3)
                ASSERT_EQ(ours.indexAt(QPoint(x, y)), plain.indexAt(QPoint(x, y)))
                    << "at " << x << "," << y;
    }
};

TEST_F(IconViewTest, ItemsStandWhereAPlainListViewPutsThem)
{
    struct Case
    {
        const char* what;
        QAction* TForm1::*style;
        int count;
        QSize window;
        QSize resized;
    };
    const std::vector<Case> cases = {
        {"large icons", &TForm1::LargeIcons1, 200, {640, 480}, {420, 520}},
        {"large icons, one row", &TForm1::LargeIcons1, 3, {640, 480}, {300, 480}},
        {"large icons, narrower than a cell", &TForm1::LargeIcons1, 12, {640, 480}, {90, 400}},
        {"small icons", &TForm1::SmallIcons1, 700, {640, 480}, {900, 300}},
        {"small icons, wider", &TForm1::SmallIcons1, 40, {500, 400}, {1000, 400}},
        {"list", &TForm1::List1, 700, {640, 480}, {500, 600}},
        {"list, one column", &TForm1::List1, 5, {640, 480}, {640, 300}},
        {"list, lower", &TForm1::List1, 90, {640, 480}, {640, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = Shown(c.count, c.window);
        IconGridView& ours = *f.ListView1->IconView();
        // The plain view goes through the same styles as the window's.
        std::unique_ptr<QListView> plain = PlainListViewLike(ours);
        plain->show();
        QApplication::processEvents();
        (f.*c.style)->trigger();
        CopyIconViewSettings(ours, *plain);
        plain->resize(ours.size());
        Compare(*plain, "laid out");

        f.resize(c.resized);
        QApplication::processEvents();
        plain->resize(ours.size());
        Compare(*plain, "resized");

        f.ListView1->Arrange();
        plain->doItemsLayout();
        Compare(*plain, "arranged");
        if (HasFailure())
            return;
        plain.reset();
        f.hide();
        form.reset();
    }
}

// A switch of style keeps in sight the item that was: the current one when
// it shows, else the one at the top left. The scroll bars keep only their
// numbers, which mean other lines in the new style: scrolled to the end of
// the large icons, the small icons showed the middle of the list.
TEST_F(IconViewTest, ASwitchOfStyleKeepsTheItemInSight)
{
    TForm1& f = Shown(3000, {640, 480});
    struct Case
    {
        const char* what;
        QAction* TForm1::*from;
        QAction* TForm1::*to;
        bool current; // else scrolled to the end, the current item out of sight
    };
    const std::vector<Case> cases = {
        {"large to small, current", &TForm1::LargeIcons1, &TForm1::SmallIcons1, true},
        {"large to small, scrolled", &TForm1::LargeIcons1, &TForm1::SmallIcons1, false},
        {"small to large, scrolled", &TForm1::SmallIcons1, &TForm1::LargeIcons1, false},
        {"large to list, current", &TForm1::LargeIcons1, &TForm1::List1, true},
        {"list to large, scrolled", &TForm1::List1, &TForm1::LargeIcons1, false},
        {"details to large, current", &TForm1::Details1, &TForm1::LargeIcons1, true},
        {"large to details, current", &TForm1::LargeIcons1, &TForm1::Details1, true},
        {"list to details, scrolled", &TForm1::List1, &TForm1::Details1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (f.*c.from)->trigger();
        QApplication::processEvents();
        QAbstractItemView* view = f.ListView1->CurrentView();
        view->setCurrentIndex(f.Model->index(c.current ? 2900 : 0, 0));
        QApplication::processEvents();
        if (!c.current) {
            for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
                bar->setValue(bar->maximum());
            QApplication::processEvents();
        }
        const QModelIndex shown =
            c.current ? f.Model->index(2900, 0) : f.Model->index(view->indexAt({1, 1}).row(), 0);
        ASSERT_TRUE(view->visualRect(shown).intersects(view->viewport()->rect()));
        ASSERT_GT(shown.row(), 2000);
        (f.*c.to)->trigger();
        QApplication::processEvents();
        QAbstractItemView* now = f.ListView1->CurrentView();
        EXPECT_TRUE(now->visualRect(shown).intersects(now->viewport()->rect()))
            << "row " << shown.row();
    }
}

// The details view measures its rows while it is hidden behind the large
// icons, whose pictures the model then gives; its rows must still be one
// small picture high once it shows.
TEST_F(WindowTest, DetailsRowsAreOneSmallPictureHighAfterLargeIcons)
{
    TForm1& f = Start();
    for (const Contact& c : NumberedContacts(5))
        f.Contacts.Add(c);
    f.resize(640, 480);
    f.show();
    QApplication::processEvents();
    DetailsTable* details = f.ListView1->DetailsView();
    const int hidden = details->visualRect(f.Model->index(0, 0)).height();
    f.SmallIcons1->trigger();
    f.Details1->trigger();
    QApplication::processEvents();
    const int rowTop = details->visualRect(f.Model->index(0, 0)).top();
    // What the delegate asks for the first row, as a view of uniform rows measures it.
    const int measured = static_cast<QAbstractItemView*>(details)->sizeHintForRow(0);
    EXPECT_EQ(details->visualRect(f.Model->index(1, 0)).top() - rowTop, measured);
    EXPECT_EQ(hidden, measured);
    EXPECT_LT(measured, LargeIconCell::PictureSize);
}

} // namespace
} // namespace karvel::test
