// Dialing the selected contact.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::SetupDial() {}
void TForm1::Dial1Click() {}
void TForm1::DialSelectedContact() {}

} // namespace karvel
