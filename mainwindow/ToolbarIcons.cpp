/*
 * Gives each tool button of the form an icon looked up by theme name, with a picture cut from the
 * bundled strip as the fallback.
 */
#include "mainwindow/ToolbarIcons.h"

#include "common/ImageList.h"
#include "mainwindow/TForm1.h"

#include <QIcon>
#include <QImage>
#include <QToolButton>

namespace karvel {

void SetToolbarIcons(TForm1& form)
{
    ImageList own(QSize(16, 16));
    own.LoadStrip(QImage(QStringLiteral(":/karvel/Toolbar.bmp")));
    struct Button
    {
        QToolButton* button;
        const char* themeName;
    };
    // In the order of the pictures in Toolbar.bmp.
    const Button buttons[] = {
        {form.SpeedButton1, "document-new"},        {form.ExplorerButton2, "document-properties"},
        {form.SpeedButton2, "edit-delete"},         {form.SpeedButton3, "document-save"},
        {form.SpeedButton4, "document-print"},      {form.ExplorerButton5, "call-start"},
        {form.ExplorerButton6, "mail-message-new"}, {form.ExplorerButton7, "document-send"},
        {form.SpeedButton5, "view-list-icons"},     {form.SpeedButton6, "view-list-compact"},
        {form.SpeedButton7, "view-list-text"},      {form.SpeedButton8, "view-list-details"},
    };
    int i = 0;
    for (const Button& b : buttons) {
        // The index advances for every button, even where the theme supplies the icon, so table
        // and strip stay in step: ExplorerButton5, sixth in the table, gets Picture(5). A new row
        // needs its picture at the same place.
        const QIcon fallback(own.Picture(i++));
        b.button->setIcon(QIcon::fromTheme(QString::fromLatin1(b.themeName), fallback));
    }
}

} // namespace karvel
