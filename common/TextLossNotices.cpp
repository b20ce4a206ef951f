/*
 * Finds the characters of a text that the code page lacks and words the messages about them and
 * about texts too long to keep. FindUnkeptCharacters gathers a count and a list, which
 * UnkeptCharactersQuestion puts into its question; the notices work from counts alone. An empty
 * string means there is nothing to tell.
 */
#include "common/TextLossNotices.h"

#include "store/AnsiText.h"

#include <QSet>
#include <QStringList>

namespace karvel {
namespace {

// More than this many different characters are not listed one by one.
constexpr int ListedCharacters = 20;

} // namespace

UnkeptCharacters FindUnkeptCharacters(const QString& text)
{
    UnkeptCharacters unkept;
    QSet<QString> seen;
    QStringList listed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is a surrogate pair, and the
        // code page has none of them.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (!pair && UnicodeToAnsi(text.at(i).unicode()) >= 0)
            continue;
        const QString character = text.mid(i, pair ? 2 : 1);
        // Steps over the low half as well, so a pair counts once.
        i += pair ? 1 : 0;
        ++unkept.Count;
        if (seen.contains(character))
            continue;
        seen.insert(character);
        // Lets in one entry more than the limit, as a mark that there were more. With 20 different
        // characters all stay; a 21st is added and then overwritten by the ellipsis below, and a
        // 22nd is not added at all.
        if (listed.size() <= ListedCharacters)
            listed += character;
    }
    if (listed.size() > ListedCharacters)
        listed.last() = QStringLiteral("\u2026");
    unkept.Distinct = listed.join(QLatin1Char(' '));
    return unkept;
}

QString UnkeptCharactersQuestion(const UnkeptCharacters& unkept)
{
    if (unkept.Count == 0)
        return QString();
    return QStringLiteral("%1 character(s) cannot be kept by the phone book and will become "
                          "\"?\":\n\n%2\n\nChoose OK to keep the text with \"?\", or Cancel "
                          "to change it.")
        .arg(unkept.Count)
        .arg(unkept.Distinct);
}

QString ReplacedCharactersNotice(long long characters, int contacts)
{
    if (characters <= 0)
        return QString();
    return QStringLiteral("%1 character(s) in %2 contact(s) cannot be kept by the phone book "
                          "and were replaced by \"?\".")
        .arg(characters)
        .arg(contacts);
}

QString LongTextsNotice(int contacts)
{
    if (contacts <= 0)
        return QString();
    return QStringLiteral("%1 contact(s) hold texts longer than the phone book keeps; they will "
                          "be shortened when saved.")
        .arg(contacts);
}

QString ImportNotice(long long replacedCharacters, int contactsWithReplacements, int longContacts)
{
    QStringList parts;
    // Empty notices are skipped so that the blank line stands only between two real ones.
    for (const QString& part :
         {ReplacedCharactersNotice(replacedCharacters, contactsWithReplacements),
          LongTextsNotice(longContacts)})
        if (!part.isEmpty())
            parts += part;
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace karvel
