/*
 * Measures each byte value as a one-character string, so a byte taken as unsigned is the index of
 * its own advance.
 */
#include "mainwindow/FontAdvances.h"

#include "common/AnsiQt.h"

#include <QFontMetrics>

namespace karvel {

CharacterAdvances FontAdvances(const QFont& font)
{
    const QFontMetrics fm(font);
    CharacterAdvances advances{};
    for (int b = 0; b < 256; ++b)
        advances[static_cast<std::size_t>(b)] =
            fm.horizontalAdvance(ToQt(std::string(1, static_cast<char>(b))));
    return advances;
}

} // namespace karvel
