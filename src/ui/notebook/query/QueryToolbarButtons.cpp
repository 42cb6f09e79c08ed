/*
 * Two custom-painted buttons: one folds results away and shows a status beside a chevron, the
 * other starts a query and shows a spinner while it runs. Their setters return early when nothing
 * changes; otherwise they store the state, refresh the accessible texts and ask for a repaint,
 * plus a new layout where the width depends on the state. In each button sizeHint and paintButton
 * add up the same paddings and spacings separately, so a change to one has to be made in the
 * other.
 */
#include "ui/notebook/query/QueryToolbarButtons.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int chevronSize = 9;
constexpr int collapseSpacing = 6;
constexpr int runSpacing = 4;
constexpr int runPaddingX = 12;
constexpr int runPaddingY = 5;

QColor collapseTint(bool hovering, bool dark)
{
    return SystemColors::color(hovering ? SystemColor::label : SystemColor::secondaryLabel, dark);
}

} // namespace

QueryCollapseButton::QueryCollapseButton(QWidget *parent) : PaintedButton(parent)
{
    setFont(ViewStyle::font(TextStyle::callout));
    setCursor(Qt::PointingHandCursor);
    nameForState();
}

void QueryCollapseButton::setCollapsed(bool collapsed)
{
    // Only the chevron's direction depends on this state, so a repaint is enough and the size
    // stays as it is.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    nameForState();
    update();
}

void QueryCollapseButton::nameForState()
{
    setAccessibleName(m_collapsed ? tr("Expand results") : tr("Collapse results"));
}

void QueryCollapseButton::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    setAccessibleDescription(status);
    // The status is part of the width, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

QSize QueryCollapseButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The gap counts only when there is a status: without one the button is 4 + 9 + 4 = 17 wide,
    // with a 50-pixel status 4 + 9 + 6 + 50 + 4 = 73.
    const int text = m_status.isEmpty() ? 0 : collapseSpacing + metrics.horizontalAdvance(m_status);
    return {4 + chevronSize + text + 4, std::max(metrics.height(), chevronSize) + 4};
}

void QueryCollapseButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovering()) {
        QColor plate = SystemColors::color(SystemColor::separator, dark);
        // Scales the colour's own alpha, so a separator that is already translucent becomes
        // fainter still.
        plate.setAlphaF(plate.alphaF() * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor tint = collapseTint(isHovering(), dark);
    const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.right"), chevronSize, tint, devicePixelRatioF());
    // The origin moves to the chevron's middle and the pixmap is drawn from minus half its size,
    // so the quarter turn for the expanded state spins it in place, from pointing right to
    // pointing down.
    const QPointF centre(4 + chevronSize / 2.0, height() / 2.0);
    painter.save();
    painter.translate(centre);
    if (!m_collapsed)
        painter.rotate(90);
    painter.drawPixmap(QPointF(-chevronSize / 2.0, -chevronSize / 2.0), chevron);
    painter.restore();
    painter.setPen(tint);
    painter.setFont(font());
    // The text starts at 4 + 9 + 6 = 19, as sizeHint assumes.
    const QRect textRect(4 + chevronSize + collapseSpacing, 0, width() - (4 + chevronSize + collapseSpacing), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_status);
}

QueryRunButton::QueryRunButton(QWidget *parent) : PaintedButton(parent), m_spinner(new Spinner(this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Run"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QueryRunButton::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_spinner->setRunning(running);
    setAccessibleName(running ? tr("Running") : tr("Run"));
    updateGeometry();
    update();
}

// The first entry is the label in both states. The key hint exists only while idle, so sizeHint
// and paintButton use the last entry only then.
QStringList QueryRunButton::texts() const
{
    if (m_running)
        return {tr("Running")};
    return {tr("Run"), tr("Ctrl ↵")};
}

bool QueryRunButton::isSpinnerShown() const
{
    return m_running;
}

QFont QueryRunButton::labelFont() const
{
    return ViewStyle::font(TextStyle::body);
}

QFont QueryRunButton::hintFont() const
{
    return ViewStyle::font(11);
}

QSize QueryRunButton::sizeHint() const
{
    const QFontMetrics label(labelFont());
    const QFontMetrics hint(hintFont());
    const QStringList parts = texts();
    int width = label.horizontalAdvance(parts.front());
    // The spinner takes its own size plus 2 pixels on each side, then the usual gap. Idle, a
    // 24-pixel label and a 30-pixel hint give 24 + 4 + 30 = 58, and 82 with the padding.
    if (m_running)
        width += Spinner::miniSize + 4 + runSpacing;
    else
        width += runSpacing + hint.horizontalAdvance(parts.back());
    return {runPaddingX * 2 + width, runPaddingY * 2 + std::max(label.height(), Spinner::miniSize)};
}

void QueryRunButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor plate = SystemColors::color(NamedTint::appAccent, dark);
    // A disabled button shows its plate at half opacity, while the text keeps its full colour.
    if (!isEnabled())
        plate.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor text = SystemColors::color(SystemColor::textBackground, dark);
    const QFontMetrics label(labelFont());
    const QStringList parts = texts();
    qreal x = runPaddingX;
    if (m_running) {
        const QRectF spin(x + 2, (height() - Spinner::miniSize) / 2.0, Spinner::miniSize, Spinner::miniSize);
        // The button draws the spinner within its own painting, so it lies over the plate and
        // takes the text colour.
        m_spinner->paint(painter, spin, text);
        x += Spinner::miniSize + 4 + runSpacing;
    }
    painter.setPen(text);
    painter.setFont(labelFont());
    const int labelWidth = label.horizontalAdvance(parts.front());
    painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, parts.front());
    if (!m_running) {
        x += labelWidth + runSpacing;
        painter.setFont(hintFont());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, parts.back());
    }
}

void QueryRunButton::changeEvent(QEvent *event)
{
    PaintedButton::changeEvent(event);
    // The plate's opacity depends on isEnabled(), so the switch needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
}
