#pragma once
// Typing letters in the list moves the focus to the next contact whose text
// in the focused column begins with them, as Qt's item views do by
// themselves: letters typed within the desktop's keyboard input interval
// add up, a pause starts a new search below the focused item, and so does
// the same letter typed again and again. Qt's two kinds of view differ in
// that last case: the details view looks for the next item that begins with
// the one letter, the icon views for the next that begins with all the
// letters typed. Qt's own search asks the model for every caption as a new
// string; this one compares the stored bytes through a table of their
// case-folded characters, so that a keystroke costs a scan of bytes even
// when a million names do not match.
#include <QElapsedTimer>
#include <QString>
#include <array>
#include <string_view>

class QAbstractItemView;

namespace karvel {

class ContactList;

class ListTypeAhead
{
public:
    // How the same letter typed again and again is looked for.
    enum class Repeats { OneLetter, AllLetters };
    explicit ListTypeAhead(Repeats repeats);

    // The row to make current after `typed` arrived, with `currentRow` the
    // current row (-1 when none) in `column` (0 the name, then the secondary
    // texts) of a list of `rows` rows; -1 when nothing matches.
    int Search(const ContactList& contacts, int rows, const QString& typed, int currentRow,
               int column);

private:
    // Whether a shown text begins with `folded`, a case-folded text.
    bool Begins(std::string_view text, const QString& folded) const;

    Repeats repeats_;
    std::array<char16_t, 256> folded_{}; // each byte's character, case-folded
    QString input_;
    QElapsedTimer typedAt_;
};

// Letters typed in a view of the list's model: the search over the list's
// own texts, then Qt's way of making the match current.
void TypeAheadSearch(QAbstractItemView* view, ListTypeAhead& typeAhead, const QString& typed);

} // namespace karvel
