/*
 * Works out where a window may stand: one function picks a screen's free area, the next fits
 * bounds and frame into it, and the last compares two placements with a tolerance.
 */
#include "mainwindow/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

namespace karvel {

QRect AvailableAreaFor(const QRect& bounds)
{
    QRect best;
    long long bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(bounds);
        const long long area = static_cast<long long>(common.width()) * common.height();
        // Strictly greater, so the first screen listed wins a tie and one without overlap is never
        // chosen.
        if (area > bestArea) {
            bestArea = area;
            best = screen->availableGeometry();
        }
    }
    if (best.isEmpty())
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            best = primary->availableGeometry();
    return best;
}

QRect KeepInside(const QRect& bounds, const QMargins& frame, const QRect& area)
{
    if (area.isEmpty())
        return bounds;
    // At least 1, even when the frame alone fills the area.
    const int roomWidth = std::max(1, area.width() - frame.left() - frame.right());
    const int roomHeight = std::max(1, area.height() - frame.top() - frame.bottom());
    const int width = std::min(bounds.width(), roomWidth);
    const int height = std::min(bounds.height(), roomHeight);
    // The frame's left edge between the area's left edge and the last
    // place where its right edge still fits.
    const int lastLeft = area.left() + area.width() - (frame.left() + width + frame.right());
    const int lastTop = area.top() + area.height() - (frame.top() + height + frame.bottom());
    // With an area from 0, 1920 wide, a frame of 4 on each side and a width of 800, lastLeft is
    // 1112, so a left of 1500 becomes 1112. The max keeps clamp's upper bound from falling below
    // its lower one.
    const int left = std::clamp(bounds.left(), area.left(), std::max(area.left(), lastLeft));
    const int top = std::clamp(bounds.top(), area.top(), std::max(area.top(), lastTop));
    return QRect(left, top, width, height);
}

bool SameBounds(const QRect& a, const QRect& b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

} // namespace karvel
