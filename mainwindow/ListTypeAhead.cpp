#include "mainwindow/ListTypeAhead.h"

#include "mainwindow/ContactListModel.h"

#include "store/AnsiText.h"
#include "store/ContactList.h"
#include "store/FirstMatch.h"
#include "store/ShownValue.h"

#include <QAbstractItemView>
#include <QApplication>
#include <algorithm>

namespace karvel {
namespace {

const std::string& ColumnText(const Contact& c, int column)
{
    return column == 0 ? c.Name : c.SubItem(column - 1);
}

} // namespace

ListTypeAhead::ListTypeAhead(Repeats repeats) : repeats_(repeats)
{
    for (int b = 0; b < 256; ++b)
        folded_[static_cast<std::size_t>(b)] =
            QChar(static_cast<char16_t>(AnsiToUnicode(static_cast<unsigned char>(b))))
                .toCaseFolded()
                .unicode();
}

bool ListTypeAhead::Begins(std::string_view text, const QString& folded) const
{
    text = text.substr(0, ShownValueLimit);
    if (static_cast<std::size_t>(folded.size()) > text.size())
        return false;
    for (qsizetype i = 0; i < folded.size(); ++i)
        if (folded_[static_cast<unsigned char>(text[static_cast<std::size_t>(i)])] !=
            folded.at(i).unicode())
            return false;
    return true;
}

int ListTypeAhead::Search(const ContactList& contacts, int rows, const QString& typed,
                          int currentRow, int column)
{
    rows = std::min(rows, contacts.Count());
    if (rows <= 0 || column < 0 || column > SubItemCount)
        return -1;
    if (currentRow >= rows)
        currentRow = -1;

    // A new search after a pause starts below the current item; letters
    // typed quickly add to the text.
    bool skipCurrent = false;
    const bool timed = typedAt_.isValid();
    const qint64 elapsed = timed ? typedAt_.restart() : 0;
    if (!timed)
        typedAt_.start();
    if (typed.isEmpty() || !timed || elapsed > QApplication::keyboardInputInterval()) {
        input_ = typed;
        skipCurrent = currentRow >= 0;
    } else {
        input_ += typed;
    }
    // The same letter again and again looks from the next item on.
    bool sameKey = false;
    if (input_.size() > 1) {
        sameKey = input_.count(input_.back()) == input_.size();
        skipCurrent = skipCurrent || sameKey;
    }
    int start = currentRow >= 0 ? currentRow : 0;
    if (skipCurrent)
        start = start < rows - 1 ? start + 1 : 0;

    // Folded once; a character the code page cannot hold matches nothing.
    QString prefix = sameKey && repeats_ == Repeats::OneLetter ? QString(input_.front()) : input_;
    for (QChar& c : prefix)
        c = c.toCaseFolded();
    // The first character picks the bytes worth a closer look.
    std::array<bool, 256> first{};
    if (!prefix.isEmpty())
        for (int b = 0; b < 256; ++b)
            first[static_cast<std::size_t>(b)] =
                folded_[static_cast<std::size_t>(b)] == prefix.front().unicode();
    const auto matches = [&](int row) {
        const std::string& text = ColumnText(contacts.At(row), column);
        if (prefix.isEmpty())
            return true;
        return !text.empty() && first[static_cast<unsigned char>(text.front())] &&
               Begins(text, prefix);
    };

    // The rows in the order they are searched: from `start` to the end,
    // then from the top; a long list is searched by the list's workers.
    const auto rowAt = [&](int i) { return i < rows - start ? start + i : i - (rows - start); };
    const int i = FirstMatch(
        contacts.Workers(), rows, [&](int i) { return matches(rowAt(i)); },
        [&](int i) { __builtin_prefetch(&ColumnText(contacts.At(rowAt(i)), column)); });
    return i >= 0 ? rowAt(i) : -1;
}

// Qt's own search would turn every caption it passes into a new string, a
// million of them when none matches.
void TypeAheadSearch(QAbstractItemView* view, ListTypeAhead& typeAhead, const QString& typed)
{
    auto* model = qobject_cast<ContactListModel*>(view->model());
    if (!model || model->rowCount() == 0)
        return;
    const QModelIndex current = view->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int row = typeAhead.Search(model->Contacts(), model->rowCount(), typed,
                                     current.isValid() ? current.row() : -1, column);
    if (row >= 0)
        view->setCurrentIndex(model->index(row, column));
}

} // namespace karvel
