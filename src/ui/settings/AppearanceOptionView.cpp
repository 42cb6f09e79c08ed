#include "ui/settings/AppearanceOptionView.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal previewWidth = 80;
constexpr qreal previewHeight = 52;
constexpr qreal titleGap = 6;
constexpr int titleSize = 10;

struct MiniatureColors {
    QColor window, bar, panel;
};

MiniatureColors colorsFor(bool dark)
{
    // Each miniature shows one appearance, whatever the window's own.
    if (dark)
        return {SystemColors::color(NamedTint::previewDarkWindow, true), SystemColors::color(NamedTint::previewDarkBar, true),
                SystemColors::color(NamedTint::previewDarkPanel, true)};
    return {SystemColors::color(NamedTint::previewLightWindow, false),
            SystemColors::color(NamedTint::previewLightBar, false),
            SystemColors::color(NamedTint::previewLightPanel, false)};
}

// A miniature window laid out from the top-leading corner of rect.
void paintMiniature(QPainter &painter, const QRectF &rect, bool dark)
{
    const MiniatureColors colors = colorsFor(dark);
    painter.fillRect(rect, colors.window);
    // The sidebar: four bars 14 x 3, 3 apart, 12 from the top and 4 from the leading edge.
    for (int i = 0; i < 4; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect.left() + 4, rect.top() + 12 + i * 6, 14, 3), 1, 1);
        painter.fillPath(bar, colors.bar);
    }
    // The content panel right of the 22-point sidebar: 10 from the top, 3 from trailing and bottom.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect.left() + 22, rect.top() + 10, rect.width() - 25, rect.height() - 13), 4, 4);
    painter.fillPath(panel, colors.panel);
    const NamedTint buttons[] = {NamedTint::windowCloseButton, NamedTint::windowMinimizeButton, NamedTint::windowZoomButton};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(SystemColors::color(buttons[i], dark));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(rect.left() + 4 + i * 5.5, rect.top() + 4, 4, 4));
    }
}

} // namespace

AppearanceOptionView::AppearanceOptionView(const QString &title, AppearanceMode mode, QWidget *parent)
    : PaintedButton(parent), m_title(title), m_mode(mode)
{
    setCheckable(true);
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(tr("Appearance"));
    setFixedSize(sizeHint());
}

void AppearanceOptionView::setSelected(bool selected)
{
    const QSignalBlocker blocker(this);
    setChecked(selected);
}

QSize AppearanceOptionView::sizeHint() const
{
    return QSize(int(previewWidth) + 4, int(previewHeight + titleGap) + titleSize + 8);
}

void AppearanceOptionView::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF preview((width() - previewWidth) / 2, 2, previewWidth, previewHeight);
    QPainterPath clip;
    clip.addRoundedRect(preview, 5, 5);
    painter.save();
    painter.setClipPath(clip);
    if (m_mode == AppearanceMode::system) {
        // A narrow light window on the left half and a narrow dark one on the right, each clipped.
        const QRectF left(preview.left(), preview.top(), previewWidth / 2, previewHeight);
        const QRectF right(preview.left() + previewWidth / 2, preview.top(), previewWidth / 2, previewHeight);
        painter.save();
        painter.setClipRect(left, Qt::IntersectClip);
        paintMiniature(painter, left, false);
        painter.restore();
        painter.setClipRect(right, Qt::IntersectClip);
        paintMiniature(painter, right, true);
    } else {
        paintMiniature(painter, preview, m_mode == AppearanceMode::dark);
    }
    painter.restore();
    if (isChecked()) {
        // Stroked inside the border: a 2.5-point line on a path inset by half of it.
        QPainterPath outline;
        outline.addRoundedRect(preview.adjusted(1.25, 1.25, -1.25, -1.25), 4, 4);
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.setFont(ViewStyle::font(titleSize));
    painter.drawText(QRectF(0, preview.bottom() + titleGap, width(), titleSize + 6), Qt::AlignHCenter | Qt::AlignTop,
                     m_title);
}
