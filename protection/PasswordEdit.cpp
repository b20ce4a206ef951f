#include "protection/PasswordEdit.h"

#include "store/AnsiText.h"

#include <algorithm>

namespace karvel {
namespace {

// One character, upper-cased by the code page; "?" for one outside it.
QChar UpperChar(char32_t ch)
{
    int byte = UnicodeToAnsi(ch);
    if (byte < 0)
        return QLatin1Char('?');
    return QChar(static_cast<char16_t>(AnsiToUnicode(AnsiUpper(static_cast<unsigned char>(byte)))));
}

} // namespace

QString AnsiUpperValidator::Upper(const QString& text)
{
    int pos = 0;
    QString copy = text;
    AnsiUpperValidator().validate(copy, pos);
    return copy;
}

QValidator::State AnsiUpperValidator::validate(QString& input, int& pos) const
{
    QString out;
    out.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        QChar c = input.at(i);
        if (c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate()) {
            // Two UTF-16 units become one "?": the cursor moves back by one.
            if (i + 1 < pos)
                --newPos;
            ++i;
            out += QLatin1Char('?');
            continue;
        }
        out += UpperChar(c.unicode());
    }
    input = out;
    pos = std::clamp(newPos, 0, static_cast<int>(input.size()));
    return Acceptable;
}

void AnsiUpperValidator::fixup(QString& input) const
{
    int pos = 0;
    validate(input, pos);
}

PasswordEdit::PasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // 42 is "*"; the style's own mask character differs between desktops.
    setStyleSheet(
        QStringLiteral("lineedit-password-character: 42; lineedit-password-mask-delay: 0;"));
    setValidator(new AnsiUpperValidator(this));
}

} // namespace karvel
