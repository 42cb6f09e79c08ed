/*
 * Draws one tab and handles its hover and close button, working from cached copies of the tab's
 * icon name, title and deviation mark. refresh() fills those copies, and painting, eliding and the
 * tooltip read them instead of the tab. update() compares incoming values with the copies to
 * decide whether a refresh is due. The title, the close button and the hover fill share the
 * constants below and one vertical centre, so a changed size has to be checked against all three.
 * The hover flag is set on entry and cleared on leaving or when a drag starts.
 */
#include "ui/tabs/TabButtonView.h"

#include "model/DatabaseTab.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/tabs/TabIcon.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int iconLeading = 8;
constexpr int iconSize = 20;
constexpr int titleGap = 8;
constexpr int closeTrailing = 6;
constexpr int closeWidth = 22;
constexpr int closeHeight = 18;
constexpr qreal hoverCornerRadius = 10;

QFont titleFont()
{
    return ViewStyle::font(13);
}

QFont markFont()
{
    return ViewStyle::font(14, QFont::Bold);
}

// Icon, title and close button sit 2 points above the centre.
int contentCentreY(int height)
{
    // Integer division: heights 38 and 39 both give 17.
    return height / 2 - 2;
}

} // namespace

TabButtonView::TabButtonView(DatabaseTab *tab, bool isSelected, DatabaseType databaseType, std::function<void()> onClose,
                             QWidget *parent)
    : QWidget(parent), m_tab(tab), m_isSelected(isSelected), m_databaseType(databaseType), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("TabButtonView"));
    setMouseTracking(true);
    m_closeButton = new IconButton(ButtonStyle::TabCloseButtonStyle, QStringLiteral("xmark"), this);
    m_closeButton->setObjectName(QStringLiteral("TabCloseButton"));
    // Shown only under the pointer; the keyboard closes a tab with the window's shortcut.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAccessibleName(tr("Close tab"));
    m_closeButton->hide();
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback a click does nothing.
        if (m_onClose)
            m_onClose();
    });
    // Comes last because refresh() positions the close button, which must exist by then.
    refresh();
}

// This overload hides QWidget::update(), which is why repaints in this class are requested with
// the qualified name.
void TabButtonView::update(DatabaseTab *tab, bool isSelected, DatabaseType databaseType)
{
    bool needsRefresh = isSelected != m_isSelected;
    // The comparison uses the cached copies because tab and m_tab are often the same object: after
    // a rename from "a" to "b", both pointers would already report "b" and no change would be
    // found.
    if (!needsRefresh && tab && m_tab)
        needsRefresh = tab->name() != m_title || tab->hasSchemaDeviation() != m_showsDeviation;
    m_tab = tab;
    m_isSelected = isSelected;
    m_databaseType = databaseType;
    if (needsRefresh)
        refresh();
}

void TabButtonView::refresh()
{
    ++m_refreshCount;
    // Once the tab is destroyed the QPointer is null, and the last icon, title and mark stay on
    // display.
    if (m_tab) {
        m_iconName = tabIconName(*m_tab, m_databaseType);
        m_title = m_tab->name();
        m_showsDeviation = m_tab->hasSchemaDeviation();
    }
    layoutCloseButton();
    updateTitleTooltip();
    QWidget::update();
}

// While the flag is set, enterEvent() ignores the pointer. Passing false does not bring the hover
// back; that waits for the next enter event.
void TabButtonView::setDragActive(bool active)
{
    m_isDragActive = active;
    if (active)
        clearHover();
}

void TabButtonView::clearHover()
{
    m_isHovering = false;
    m_closeButton->hide();
    m_closeButton->refreshHoverState();
    QWidget::update();
}

// At 182 by 38 the title runs from x = 36 (8 + 20 + 8) to 150 (182 - 6 - 22 - 4), so it has 114
// points. At a width of 60 the right edge would be 28, left of the start, and qMax turns the -8
// into 0.
QRect TabButtonView::titleRect() const
{
    const int left = iconLeading + iconSize + titleGap;
    const int right = width() - closeTrailing - closeWidth - 4;
    const int lineHeight = QFontMetrics(titleFont()).height();
    return QRect(left, contentCentreY(height()) - lineHeight / 2, qMax(0, right - left), lineHeight);
}

// Uses the same font and rectangle as paintEvent(), so comparing the result with m_title tells
// exactly whether the drawn title is cut.
QString TabButtonView::displayedTitle() const
{
    return QFontMetrics(titleFont()).elidedText(m_title, Qt::ElideRight, titleRect().width());
}

void TabButtonView::updateTitleTooltip()
{
    // A cut title shows whole under the pointer.
    setToolTip(displayedTitle() == m_title ? QString() : m_title);
}

// For a tabRect at the origin, 182 by 40, h is 41.5: the outline spans x from -10 to 192 and its
// top lies at y = -1.5. The caller's painter must therefore be able to draw outside the tab's own
// rectangle.
QPainterPath TabButtonView::selectedShapePath(const QRectF &tabRect)
{
    const qreal w = tabRect.width();
    const qreal h = tabRect.height() + selectedShapeExtraHeight;
    const qreal r = flareRadius;
    const qreal c = topCornerRadius;
    const qreal left = tabRect.left();
    const qreal bottom = tabRect.bottom();
    // Built with y up from the bottom edge, as the shape is specified, then placed.
    auto at = [&](qreal x, qreal y) { return QPointF(left + x, bottom - y); };
    QPainterPath path(at(-r, 0));
    // The first control point lies on the base line and the second on the tab's side, so the flare
    // leaves the base horizontally and meets the side vertically, without a kink at either end.
    path.cubicTo(at(-0.35 * r, 0), at(0, 0.45 * r), at(0, r));
    path.lineTo(at(0, h - c));
    path.quadTo(at(0, h), at(c, h));
    path.lineTo(at(w - c, h));
    path.quadTo(at(w, h), at(w, h - c));
    path.lineTo(at(w, r));
    path.cubicTo(at(w, 0.45 * r), at(w + 0.35 * r, 0), at(w + r, 0));
    path.lineTo(at(-r, 0));
    return path;
}

void TabButtonView::paintSelectedShape(QPainter &painter, const QRectF &tabRect, bool dark)
{
    const QPainterPath path = selectedShapePath(tabRect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (dark) {
        painter.fillPath(path, SystemColors::withOpacity(SystemColors::color(NamedTint::black, true), 0.3));
    } else {
        // A one-point shadow at 0.1 around the fill.
        painter.setPen(QPen(SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.1), 1));
        // The outline goes first because a one-point pen straddles the edge: the fill then covers
        // its inner half, and the outer half remains as the rim.
        painter.drawPath(path);
        painter.fillPath(path, SystemColors::withOpacity(SystemColors::color(SystemColor::controlBackground, false), 0.86));
    }
    painter.restore();
}

void TabButtonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    if (m_isHovering && !m_isSelected) {
        const QColor highlight = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.12)
                                      : SystemColors::withOpacity(SystemColors::color(SystemColor::control, false), 0.8);
        QPainterPath hover;
        // Ending 4 points short of the bottom puts the fill's centre where the content's is: at
        // height 38 it covers 0 to 34, centred on 17.
        hover.addRoundedRect(QRectF(0, 0, width(), height() - 4), hoverCornerRadius, hoverCornerRadius);
        painter.fillPath(hover, highlight);
    }
    const int centreY = contentCentreY(height());
    const QPixmap icon = SymbolImage::pixmap(m_iconName, 16, SystemColors::color(SystemColor::secondaryLabel, dark),
                                             devicePixelRatioF());
    if (!icon.isNull()) {
        // The pixmap is made for the screen's pixel ratio, so its raw size can't be used for
        // centring. A 32-pixel icon at ratio 2 counts as 16 points and starts at x = 8 + (20 - 16)
        // / 2 = 10.
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF(iconLeading + (iconSize - size.width()) / 2, centreY - size.height() / 2), icon);
    }
    const QRect rect = titleRect();
    const QString shown = displayedTitle();
    painter.setFont(titleFont());
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (m_showsDeviation) {
        // Tied to the title's end only, so at its widest the mark reaches into the close button's place.
        const int titleEnd = rect.left() + QFontMetrics(titleFont()).horizontalAdvance(shown);
        painter.setFont(markFont());
        const int markHeight = QFontMetrics(markFont()).height();
        // In a 182-point tab, a title that fills its room ends at 150, so the mark's box starts at
        // 151 while the close button starts at 154.
        painter.drawText(QRect(titleEnd + 1, centreY - markHeight / 2, 20, markHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("*"));
    }
}

void TabButtonView::layoutCloseButton()
{
    m_closeButton->setGeometry(width() - closeTrailing - closeWidth, contentCentreY(height()) - closeHeight / 2,
                               closeWidth, closeHeight);
}

// The close button hangs from the right edge and the elision depends on the width, so both are
// worked out again here.
void TabButtonView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCloseButton();
    updateTitleTooltip();
}

void TabButtonView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_isDragActive)
        return;
    m_isHovering = true;
    m_closeButton->show();
    QWidget::update();
}

void TabButtonView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    clearHover();
}

void TabButtonView::mouseMoveEvent(QMouseEvent *event)
{
    // The draggable container follows the drag.
    event->ignore();
}

// An ignored press goes on to the parent widget. Moves and the release are passed on the same way,
// so the parent receives the whole gesture.
void TabButtonView::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void TabButtonView::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}
