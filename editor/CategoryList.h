#pragma once
// The rules of the editor's category list: one entry per category 0..14, in
// number order, so an entry's index is the category it stands for.
#include <string>

namespace karvel {

// The text an entry shows for a category caption: the caption itself, or
// "(Unused)" when the category has none.
std::string CategoryEntryText(const std::string& caption);

// The entry chosen for a contact's category: the category itself for 0..14,
// -1 (no entry) for any other value.
int CategoryEntryIndex(int category);

} // namespace karvel
