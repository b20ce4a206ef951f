// Sorting and arranging the list.
#include "mainwindow/TForm1.h"

namespace karvel {

void TForm1::byName1Click() {}
void TForm1::byCompany1Click() {}
void TForm1::byCategory1Click() {}
void TForm1::ListView1ColumnClick(int) {}
void TForm1::AutoArrange1Click() {}

} // namespace karvel
