#pragma once
// A drop-down list whose entries, in the list and in the closed box alike, are
// drawn by one function of its owner; every entry is 16 pixels high.
#include <QComboBox>
#include <functional>

class QPainter;
class QRect;

namespace karvel {

class CategoryComboBox : public QComboBox
{
    Q_OBJECT
public:
    // Draws entry `index` into `rect`; `selected` asks for the highlight.
    using DrawItemFunction =
        std::function<void(QPainter& painter, int index, const QRect& rect, bool selected)>;

    static constexpr int ItemHeight = 16;

    explicit CategoryComboBox(QWidget* parent = nullptr);
    void SetDrawItem(DrawItemFunction draw) { draw_ = std::move(draw); }
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrawItemFunction draw_;
};

} // namespace karvel
