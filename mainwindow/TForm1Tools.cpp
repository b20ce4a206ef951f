// Import, export, printing and the mail and fax clips.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::SetupTools() {}
void TForm1::Import1Click() {}
void TForm1::Export1Click() {}
void TForm1::Print1Click() {}
void TForm1::CopyccMailformat1Click() {}
void TForm1::CopyccFaxformat1Click() {}

} // namespace karvel
