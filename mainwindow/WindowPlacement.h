#pragma once
// Where a restored window may stand: wholly on one screen's free area,
// whatever the stored bounds and the desktop's scaling, and whether the
// user has moved or resized it since.
#include <QMargins>
#include <QRect>

namespace karvel {

// The free area (without panels) of the screen that holds the largest part
// of `bounds`; the primary screen's when none holds any part. Empty when
// there is no screen at all.
QRect AvailableAreaFor(const QRect& bounds);

// `bounds` (the frame's top left corner and the client size, as QWidget's
// move and resize take them) moved so that the window with its `frame`
// lies inside `area`; made smaller only where it is larger than the area.
// An empty area changes nothing.
QRect KeepInside(const QRect& bounds, const QMargins& frame, const QRect& area);

// True when the bounds differ by no more than the rounding of a scaled
// desktop: one pixel at each edge.
bool SameBounds(const QRect& a, const QRect& b);

} // namespace karvel
