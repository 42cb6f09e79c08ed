/*
 * Gives any widget a hover fill without subclassing it: a child event filter holds the colour and
 * radius and paints them first, while applyHoverBackground() creates, finds and updates that
 * filter.
 */
#include "ui/kit/HoverBackground.h"

#include "model/HoverHighlight.h"
#include "ui/kit/AppearanceService.h"

#include <QColor>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Paints the fill before the view's own paint event; one per view, found again by its name.
class HoverFill : public QObject {
public:
    explicit HoverFill(QWidget *view) : QObject(view)
    {
        setObjectName(QStringLiteral("hoverFill"));
        view->installEventFilter(this);
    }

    QColor colour;
    qreal cornerRadius = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && colour.isValid()) {
            auto *view = static_cast<QWidget *>(watched);
            QPainter painter(view);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(view->rect()), cornerRadius, cornerRadius);
        }
        // Returning false lets the view receive its paint event and draw over the fill.
        return false;
    }
};

} // namespace

void applyHoverBackground(QWidget &view, bool isHovered, qreal cornerRadius)
{
    // The lookup relies on the name, because HoverFill has no Q_OBJECT and so no meta-object of
    // its own; no other direct child may use this name.
    auto *fill = view.findChild<HoverFill *>(QStringLiteral("hoverFill"), Qt::FindDirectChildrenOnly);
    const std::optional<HoverHighlight> highlight =
        HoverHighlight::forHover(isHovered, AppearanceService::isDarkFor(&view));
    if (!highlight && !fill)
        return;
    if (!fill)
        fill = new HoverFill(&view);
    QColor colour;
    if (highlight) {
        colour = QColor(highlight->red, highlight->green, highlight->blue);
        colour.setAlphaF(float(highlight->opacity));
    }
    // Without a highlight the colour stays invalid, which turns off a fill left from an earlier
    // hover.
    fill->colour = colour;
    fill->cornerRadius = cornerRadius;
    view.update();
}
