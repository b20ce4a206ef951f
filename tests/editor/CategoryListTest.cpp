// The editor's category list: its 15 entries, their texts and pictures, the
// category defaults, and how one entry is drawn.
#include "EditorFixture.h"

#include "editor/CategoryList.h"

#include <QPainter>
#include <QPixmap>

namespace karvel::test {
namespace {

std::vector<std::string> EntryTexts(const TEditForm& form)
{
    std::vector<std::string> texts;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        texts.push_back(form.ComboBox1->itemText(i).toStdString());
    return texts;
}

TEST(CategoryList, EntryRules)
{
    EXPECT_EQ(CategoryEntryText(""), "(Unused)");
    EXPECT_EQ(CategoryEntryText(" "), " ");
    EXPECT_EQ(CategoryEntryText("Friends"), "Friends");
    for (auto [category, entry] :
         {std::pair{0, 0}, {14, 14}, {15, -1}, {20, -1}, {-1, -1}, {255, -1}})
        EXPECT_EQ(CategoryEntryIndex(category), entry) << category;
}

TEST_F(EditorTest, CategoryListHoldsFifteenEntriesInNumberOrder)
{
    settings.CategoryNames[0] = "Family";
    settings.CategoryNames[14] = "Caf\xE9"; // é in the code page
    form->BuildCategoryList();
    std::vector<std::string> expected(15, "(Unused)");
    expected[0] = "Family";
    expected[14] = "Caf\xC3\xA9";
    EXPECT_EQ(EntryTexts(*form), expected);
    EXPECT_FALSE(form->ComboBox1->isEditable());
}

TEST(CategoryDefaults, AppliedAtCreationOnlyWhenNeedRefreshIsSet)
{
    ContactList contacts;
    ImageList folders = MakeFolders();
    for (bool refresh : {true, false}) {
        Settings settings;
        settings.NeedRefresh = refresh;
        settings.CategoryNames.fill("");
        settings.CategoryNames[3] = "Golf";
        settings.CategoryNames[9] = "Mine";
        TEditForm form(contacts, settings, folders);
        std::vector<std::string> expected(15, "(Unused)");
        expected[3] = "Golf";
        if (refresh) {
            const char* defaults[] = {"Emergency",   "Personal",      "Business",
                                      "Restaurants", "Accomodations", "Sport"};
            for (int i = 0; i < 6; ++i)
                expected[8 + i] = defaults[i];
        } else {
            expected[9] = "Mine";
        }
        EXPECT_EQ(EntryTexts(form), expected) << "NeedRefresh " << refresh;
        EXPECT_EQ(settings.CategoryNames[9], refresh ? "Personal" : "Mine");
    }
}

TEST_F(EditorTest, RebuildShowsChangedNamesAndKeepsPlacesAndPictures)
{
    settings.CategoryNames[5] = "Old";
    form->BuildCategoryList();
    settings.CategoryNames[5] = "";
    settings.CategoryNames[6] = "New";
    // The list keeps its entries until it is built again.
    EXPECT_EQ(form->ComboBox1->itemText(5), "Old");
    form->BuildCategoryList();
    EXPECT_EQ(form->ComboBox1->count(), 15);
    EXPECT_EQ(form->ComboBox1->itemText(5), "(Unused)");
    EXPECT_EQ(form->ComboBox1->itemText(6), "New");

    // Building twice must not stack entries, and entry i keeps picture i.
    QImage image(100, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    form->ComboBox1DrawItem(painter, 5, QRect(0, 0, 100, 16), false);
    painter.end();
    EXPECT_EQ(image.pixel(2 + 8, 8), FolderColour(5).rgb());
}

// Draws entry `index` at an offset into a white image and returns it.
QImage DrawEntry(TEditForm& form, int index, bool selected)
{
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    form.ComboBox1DrawItem(painter, index, QRect(10, 5, 180, 16), selected);
    return image;
}

// The first column, from `from` on, that holds a pixel of neither colour.
int FirstInkColumn(const QImage& image, int from, QRgb background)
{
    for (int x = from; x < image.width(); ++x)
        for (int y = 5; y < 21; ++y)
            if (image.pixel(x, y) != background)
                return x;
    return -1;
}

TEST_F(EditorTest, DrawItemPutsPictureAtTwoAndTextAtTwentyFour)
{
    settings.CategoryNames[4] = "WWWW";
    form->BuildCategoryList();
    for (bool selected : {false, true}) {
        const QPalette& palette = form->ComboBox1->palette();
        const QRgb background =
            (selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base)).rgb();
        QImage image = DrawEntry(*form, 4, selected);
        // Background over the whole rectangle, nothing outside it.
        EXPECT_EQ(image.pixel(10, 5), background);
        EXPECT_EQ(image.pixel(11, 20), background);
        EXPECT_EQ(image.pixel(9, 10), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(100, 4), qRgb(255, 255, 255));
        // The picture at left + 2, top, its own size; olive shows the background.
        EXPECT_EQ(image.pixel(12 + 8, 5 + 8), FolderColour(4).rgb());
        EXPECT_EQ(image.pixel(12 + 15, 5 + 15), FolderColour(4).rgb());
        EXPECT_EQ(image.pixel(12, 5), background);
        EXPECT_EQ(image.pixel(12 + 16, 5 + 8), background);
        // Text from left + 24 on.
        int ink = FirstInkColumn(image, 12 + 16, background);
        EXPECT_GE(ink, 10 + 24) << "selected " << selected;
        EXPECT_LT(ink, 10 + 24 + 6) << "selected " << selected;
    }
}

TEST(CategoryDrawing, EntryWithoutPictureHasTextAtTwo)
{
    ContactList contacts;
    Settings settings;
    settings.CategoryNames[14] = "WWWW";
    ImageList folders = MakeFolders(14); // pictures 0..13 only
    TEditForm form(contacts, settings, folders);
    const QRgb base = form.ComboBox1->palette().color(QPalette::Base).rgb();
    QImage image = DrawEntry(form, 14, false);
    int ink = FirstInkColumn(image, 10, base);
    EXPECT_GE(ink, 12);
    EXPECT_LT(ink, 12 + 6);
}

} // namespace
} // namespace karvel::test
