#pragma once
// What the user is told when texts cannot be kept as they are: characters
// the code page lacks become "?", and texts longer than a field of the
// phone book file are shortened when it is saved. The editor asks before it
// replaces anything; an import tells afterwards.
#include <QString>

namespace karvel {

// The characters of a text that the code page lacks.
struct UnkeptCharacters
{
    // Each once, in the order they first appear, the first twenty of them
    // and then an ellipsis.
    QString Distinct;
    int Count = 0; // how many there are in all
};
UnkeptCharacters FindUnkeptCharacters(const QString& text);

// The editor's question before OK takes effect ("" when nothing is lost).
QString UnkeptCharactersQuestion(const UnkeptCharacters& unkept);

// One sentence each, "" for a count of 0.
QString ReplacedCharactersNotice(long long characters, int contacts);
QString LongTextsNotice(int contacts);
// Both, as one information text after an import ("" when neither applies).
QString ImportNotice(long long replacedCharacters, int contactsWithReplacements, int longContacts);

} // namespace karvel
