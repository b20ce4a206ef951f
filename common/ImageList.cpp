/*
 * Cuts a strip into equally wide pictures from left to right and hands them out by index.
 */
#include "common/ImageList.h"

namespace karvel {

void ImageList::LoadStrip(const QImage& strip)
{
    pictures_.clear();
    // The old pictures are already gone here, so a refused strip leaves none. An empty size would
    // also divide by zero below.
    if (size_.isEmpty() || strip.width() < size_.width() || strip.height() < size_.height())
        return;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb olive = qRgb(128, 128, 0);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == (olive & 0x00FFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
    }
    // A remainder is dropped: width 16 and a 50 pixel strip give 3 pictures.
    const int count = argb.width() / size_.width();
    pictures_.reserve(count);
    for (int i = 0; i < count; ++i)
        pictures_.push_back(QPixmap::fromImage(argb.copy(i * size_.width(), 0, size_.width(), size_.height())));
}

QPixmap ImageList::Picture(int i) const
{
    if (i < 0 || i >= Count())
        return QPixmap();
    return pictures_[static_cast<std::size_t>(i)];
}

} // namespace karvel
