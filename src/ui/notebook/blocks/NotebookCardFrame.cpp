#include "ui/notebook/blocks/NotebookCardFrame.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace {

// The corner pieces are this wide; the column and row after them are straight edge.
constexpr int cornerSide = int(NotebookCardFrame::radius) + 1;
// The small card: two corners and the straight cut between them.
constexpr int pictureSide = 2 * cornerSide + 1;

} // namespace

void NotebookCardFrame::paintWhole(QPainter &painter, QSize size, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.1)
                               : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08);
    painter.setPen(QPen(border, 1));
    painter.setBrush(SystemColors::color(SystemColor::controlBackground, dark));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void NotebookCardFrame::paint(QPainter &painter, QSize size, bool dark)
{
    // Whole device pixels only: at a fractional scale or offset the pieces would not line up.
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    const int ratio = int(std::lround(scale));
    const bool whole = device.type() <= QTransform::TxScale && ratio >= 1 && scale == ratio && device.m22() == scale
        && device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    if (!whole || size.width() < pictureSide || size.height() < pictureSide) {
        paintWhole(painter, size, dark);
        return;
    }
    if (m_picture.isNull() || m_pictureDark != dark || m_picture.width() != pictureSide * ratio) {
        m_picture = QImage(pictureSide * ratio, pictureSide * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        picture.scale(ratio, ratio);
        paintWhole(picture, QSize(pictureSide, pictureSide), dark);
        m_pictureDark = dark;
    }
    // Three bands across and down: the corner side, the stretched cut, the far corner side.
    const int width = size.width(), height = size.height();
    const int targetStart[] = {0, cornerSide, width - cornerSide};
    const int targetLength[] = {cornerSide, width - 2 * cornerSide, cornerSide};
    const int targetTop[] = {0, cornerSide, height - cornerSide};
    const int targetHeight[] = {cornerSide, height - 2 * cornerSide, cornerSide};
    const int sourceStart[] = {0, cornerSide * ratio, (cornerSide + 1) * ratio};
    const int sourceLength[] = {cornerSide * ratio, ratio, cornerSide * ratio};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawImage(QRectF(targetStart[column], targetTop[row], targetLength[column], targetHeight[row]),
                              m_picture,
                              QRectF(sourceStart[column], sourceStart[row], sourceLength[column], sourceLength[row]));
}
