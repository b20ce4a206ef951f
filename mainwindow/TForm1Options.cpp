// The Options dialog, the About box and the password steps.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::SetupOptions() {}
void TForm1::Options1Click() {}
void TForm1::About1Click() {}
bool TForm1::CheckRestore(QObject*, QEvent*)
{
    return false;
}

} // namespace karvel
