// The item commands: New, Properties, Delete, Duplicate.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::SetupItems() {}
void TForm1::New1Click() {}
void TForm1::Edit2Click() {}
void TForm1::Delete1Click() {}
void TForm1::Duplicate1Click() {}

} // namespace karvel
