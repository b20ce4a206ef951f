/*
 * Converts between the Windows-1252 bytes of the store and Qt's Unicode text one character at a
 * time, and carries file names across separately through QFile's own encoding.
 */
#include "common/AnsiQt.h"

#include "store/AnsiText.h"
#include "store/ShownValue.h"

#include <QFile>

namespace karvel {

QString ToQt(const std::string& ansi)
{
    QString out;
    out.reserve(static_cast<qsizetype>(ansi.size()));
    // Unsigned, because a plain char may be signed and bytes from 0x80 up would then turn negative
    // before the lookup.
    for (unsigned char b : ansi)
        out += QChar(static_cast<char16_t>(AnsiToUnicode(b)));
    return out;
}

QString ToShownQt(const std::string& ansi)
{
    const std::string_view shown = ShownValue(ansi);
    QString out;
    out.reserve(static_cast<qsizetype>(shown.size()));
    for (unsigned char b : shown)
        out += QChar(static_cast<char16_t>(AnsiToUnicode(b)));
    return out;
}

std::string FromQt(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // Both halves are taken together so that one visible character costs one '?': "A" plus an
        // emoji, three code units, gives "A?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a character outside the basic plane: the code page has none
            out += '?';
            continue;
        }
        int byte = UnicodeToAnsi(c.unicode());
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string ToLocalPath(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

QString FromLocalPath(const std::string& fileName)
{
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

} // namespace karvel
