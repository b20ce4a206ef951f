#pragma once
// A drop-down list whose entries the program draws itself: one drawing
// function paints each entry of the open list and the entry shown in the
// closed box. Entries are of one fixed height.
#include <functional>

class QComboBox;
class QPainter;
class QRect;

namespace karvel {

// Draws entry `index` into `rect`. The painter's background brush and pen
// are already the colours of the entry (the highlight colours when
// `highlighted`), and its font is the box's font.
using EntryDrawer =
    std::function<void(QPainter* painter, const QRect& rect, int index, bool highlighted)>;

// Makes `box` draw its entries with `draw`, each `entryHeight` pixels high
// in the open list.
void MakeOwnerDrawn(QComboBox* box, EntryDrawer draw, int entryHeight);

} // namespace karvel
