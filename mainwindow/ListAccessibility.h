#pragma once
// What a screen reader finds of the list view: the view of the current style
// alone (the other one is hidden, and reading it would give every contact
// twice); in the icon styles one list item per contact, named by its
// caption and described by its category; in the details style a tree of one
// level, the column titles and then a cell per text of each contact.
namespace karvel {

// Makes the list views answer as above. Harmless to call again.
void InstallListAccessibility();

} // namespace karvel
