#pragma once
// The pictures of the twelve tool buttons: the desktop theme's icon where it
// has one, the program's own picture otherwise.
namespace karvel {

class TForm1;

void SetToolbarIcons(TForm1& form);

} // namespace karvel
