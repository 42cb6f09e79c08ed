#include "ui/settings/KeymapShortcutBadge.h"

#include "ui/kit/SystemColors.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

KeymapShortcutBadge::KeymapShortcutBadge(const QString &shortcut, QWidget *parent) : QLabel(shortcut, parent)
{
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(12);
    monospaced.setWeight(QFont::Medium);
    setFont(monospaced);
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 4, 8, 4);
    // A badge keeps its text whole; the action beside it gives way first.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeymapShortcutBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = SystemColors::current(SystemColor::quaternaryLabel, this);
    fill.setAlphaF(0.12f);
    painter.fillPath(plate, fill);
    painter.setPen(SystemColors::current(SystemColor::secondaryLabel, this));
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
