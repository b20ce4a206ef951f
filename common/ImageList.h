#pragma once
// A picture set: equally sized pictures cut from one horizontal strip, where
// picture n belongs to category n. Olive (128, 128, 0) pixels are transparent.
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <vector>

namespace karvel {

class ImageList {
public:
    ImageList() = default;
    explicit ImageList(QSize pictureSize) : size_(pictureSize) {}

    // Cuts `strip` into pictures of the set's width, olive made transparent.
    // A strip that is not even one picture wide leaves the set empty.
    void LoadStrip(const QImage& strip);

    QSize PictureSize() const { return size_; }
    int Count() const { return static_cast<int>(pictures_.size()); }
    // An empty pixmap for an index without picture (categories outside 0..14).
    QPixmap Picture(int i) const;
    void Clear() { pictures_.clear(); }

private:
    QSize size_;
    std::vector<QPixmap> pictures_;
};

} // namespace karvel
