// Find, quick find, the Jump box, the popup menu and the shortcut keys.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::SetupFind() {}
void TForm1::Find1Click() {}
void TForm1::FindDialog1Find() {}
void TForm1::Edit3Change() {}
void TForm1::ComboBox2Change() {}
void TForm1::ComboBox2DrawItem(QPainter*, const QRect&, int, bool) {}
void TForm1::PopupMenu1Popup() {}
void TForm1::RebuildJumpBox() {}
bool TForm1::RouteShortcutKey(QObject*, QKeyEvent*)
{
    return false;
}

} // namespace karvel
