// Texts of the main window that do not fit their room: whole where the
// window can make room, cut with an ellipsis where it cannot.
#include "WindowFixture.h"
#include "mainwindow/DetailsTable.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTest>

namespace karvel::test {
namespace {

// The room a closed combo box gives its shown text.
int FieldWidth(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = false;
    option.frame = true;
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
        .width();
}

TEST_F(WindowTest, TheInBoxShowsItsEntriesWhole)
{
    TForm1& f = Start();
    f.show();
    QApplication::processEvents();
    const QFontMetrics fm(f.ComboBox1->font());
    for (const char* entry : {"Name", "Company"})
        EXPECT_GE(FieldWidth(f.ComboBox1), fm.horizontalAdvance(entry)) << entry;
    // The controls after it moved along instead of overlapping it.
    EXPECT_GT(f.Label3->geometry().left(), f.ComboBox1->geometry().right());
    EXPECT_GT(f.ComboBox2->geometry().left(), f.Label3->geometry().right());
}

TEST_F(WindowTest, LongJumpEntriesAreCutWithAnEllipsisAndShownWholeInTheOpenList)
{
    const QString longName = QStringLiteral("Restaurants, bars and cafes of the old town");
    std::string categories = "[Update]\nNeedRefresh=0\n[Categories]\n";
    for (int i = 0; i < 15; ++i)
        categories += std::to_string(i) + "=" + (i == 2 ? longName.toStdString() : "") + "\n";
    WriteSettings(categories);
    TForm1& f = Start();
    f.show();
    QApplication::processEvents();
    ASSERT_EQ(f.ComboBox2->count(), 2);

    // The entry drawn into a rectangle too narrow for it ends in "...".
    const QRect rect(0, 0, 137, 16);
    auto draw = [&](const std::function<void(QPainter&)>& paint) {
        QImage canvas(rect.size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setBackground(Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(f.ComboBox2->font());
        paint(painter);
        return canvas;
    };
    const QImage drawn = draw([&](QPainter& p) { f.ComboBox2DrawItem(&p, rect, 1, false); });
    const QImage expected = draw([&](QPainter& p) {
        p.drawPixmap(2, 0, f.SmallFolders.Picture(2));
        const QRect text(24, 0, rect.width() - 24, rect.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(longName, Qt::ElideRight, text.width()));
    });
    EXPECT_EQ(drawn, expected);

    // The open list is as wide as the picture and the whole name need.
    f.ComboBox2->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = f.ComboBox2->view();
    EXPECT_GE(list->viewport()->width(),
              24 + QFontMetrics(list->font()).horizontalAdvance(longName));
    f.ComboBox2->hidePopup();
}

TEST_F(WindowTest, DetailsColumnsAreAtLeastAsWideAsTheirTitles)
{
    TForm1& f = Start();
    f.Details1->trigger();
    Contact c = Person("A", "B");
    c.Phone = "1";
    f.Contacts.Add(c);
    f.ListView1->FitColumns();
    QHeaderView* header = f.ListView1->DetailsView()->horizontalHeader();
    for (int column = 0; column < 7; ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << f.Model->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                   .toString()
                   .toStdString();
}

} // namespace
} // namespace karvel::test
