#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

// Whether a bar floating over its parent sits at its own size hint, centred over the area's bottom
// edge, bottomPadding above it, and wholly inside the area (the parent's coordinates).
inline bool sitsCentredAtItsSize(const QWidget &bar, const QRect &area, int bottomPadding)
{
    const QRect frame = bar.geometry();
    return frame.size() == bar.sizeHint() && area.contains(frame)
           && std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1
           && frame.bottom() == area.bottom() - bottomPadding;
}

// The shown buttons and fields of the bar that a person cannot reach: cut by the bar's own edges
// or lying outside the area (the bar's parent's coordinates).
inline QStringList controlsOutside(const QWidget &bar, const QRect &area)
{
    QStringList outside;
    const QRect frame = bar.geometry();
    for (const QWidget *control : bar.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&bar) || !(qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QLineEdit *>(control)))
            continue;
        const QRect inParent(control->mapTo(bar.parentWidget(), QPoint(0, 0)), control->size());
        if (frame.contains(inParent) && area.contains(inParent))
            continue;
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        QString name = control->accessibleName();
        if (name.isEmpty())
            name = button && !button->text().isEmpty() ? button->text() : control->objectName();
        outside.append(QStringLiteral("%1 at %2+%3").arg(name).arg(inParent.x()).arg(inParent.width()));
    }
    return outside;
}
