#pragma once
// The advance of each character of the phone book's code page in a font, as
// the list measures its texts. Safe on any thread: the early read of the
// phone book makes the table for the list's font while the window is built.
#include "store/TextMeasure.h"

class QFont;

namespace karvel {

CharacterAdvances FontAdvances(const QFont& font);

} // namespace karvel
