// A value of 100 MB, as an import keeps it: the list shows it in every style,
// the editor and the printed listing take only its first part, and the value
// itself stays whole unless the user changes that field.
#include "editor/EditorFixture.h"
#include "mainwindow/PrintListing.h"
#include "mainwindow/WindowFixture.h"
#include "store/Delimited.h"
#include "store/ShownValue.h"

#include <QLabel>
#include <QTreeView>

namespace karvel::test {
namespace {

constexpr std::size_t HugeSize = 100u << 20;

class HugeValueTest : public WindowTest
{
};

TEST_F(HugeValueTest, HugeValueIsShownByItsFirstPartAndKeptWhole)
{
    // One line: a short name, a huge company, a short phone, huge notes.
    const std::string huge(HugeSize, 'w');
    const std::string importPath = dir.path().toStdString() + "/huge.csv";
    WriteFile(importPath, "Big," + huge + ",,555,,," + huge + "\n");
    TForm1& f = Start();
    NoStatusLine quiet;
    ImportDelimitedFile(f.Contacts, importPath, ',', quiet);
    ASSERT_EQ(f.Contacts.Count(), 1);
    ASSERT_EQ(f.Contacts.At(0).Company.size(), HugeSize) << "the import keeps the value whole";
    const std::string notes = f.Contacts.At(0).Notes; // as the import read the line's end
    f.Model->Flush();

    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        f.SetViewStyle(style);
        f.grab(); // lays out and paints the list in that style
        for (int column = 0; column < ContactListModel::ColumnCount; ++column)
            EXPECT_LE(f.Model->index(0, column).data().toString().size(),
                      static_cast<qsizetype>(ShownValueLimit));
    }
    EXPECT_EQ(f.Model->index(0, 1).data().toString().size(),
              static_cast<qsizetype>(ShownValueLimit));

    // The printed line holds the shown part of each column.
    PrintColumns columns;
    columns.Address = true;
    const std::vector<std::string> lines = PrintListingLines(f.Contacts, false, columns);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].size(), 5 * (ShownValueLimit + 1) + ShownValueLimit);

    // The editor shows the first part and says so; OK gives the value back whole.
    Settings editorSettings;
    ImageList folders = MakeFolders();
    TEditForm editor(f.Contacts, editorSettings, folders, &f);
    f.Contacts.SetSelected(0, true);
    f.FlushListChanges();
    WhileOpen(
        editor, [&] { editor.ShowEditContact(); },
        [&] {
            EXPECT_EQ(editor.Edit2->text().size(), static_cast<qsizetype>(ShownValueLimit));
            EXPECT_TRUE(editor.ShortenedNote->isVisible());
            editor.Edit4->setText(QStringLiteral("556")); // another field changes
            editor.Button1->click();
        });
    const Contact& edited = f.Contacts.At(0);
    EXPECT_EQ(edited.Phone, "556");
    EXPECT_TRUE(edited.Company == huge) << "an untouched field keeps the whole value";
    EXPECT_TRUE(edited.Notes == notes);

    // A field the user changes takes what the entry holds.
    WhileOpen(
        editor, [&] { editor.ShowEditContact(); },
        [&] {
            editor.Edit7->setText(QStringLiteral("short now"));
            editor.Button1->click();
        });
    EXPECT_EQ(f.Contacts.At(0).Notes, "short now");
    EXPECT_TRUE(f.Contacts.At(0).Company == huge);

    // A contact of short values shows no note.
    f.Contacts.Add(Person("Small"));
    f.Contacts.SetSelected(0, false);
    f.Contacts.SetSelected(1, true);
    f.FlushListChanges();
    WhileOpen(
        editor, [&] { editor.ShowEditContact(); },
        [&] { EXPECT_FALSE(editor.ShortenedNote->isVisible()); });
}

} // namespace
} // namespace karvel::test
