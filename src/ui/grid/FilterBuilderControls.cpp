/*
 * Paints and drives the small widgets that make up a filter row and its bar. The buttons share one
 * base that sets height, cursor, focus policy and state opacity, and their paintButton draws a
 * rounded box first and the symbol and label over it. The token, text field and divider are plain
 * widgets, so they look up the dark appearance themselves at each paint, while buttons get it as
 * an argument. Text setters ignore an unchanged value, and the divider turns mouse events into its
 * two callbacks.
 */
#include "ui/grid/FilterBuilderControls.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont labelFont(QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(weight);
    return font;
}

// Leaves its pen and brush on the painter, so callers set the text pen after this call. The
// default border colour is invalid, which means no outline.
void fillRounded(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &border = {})
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // The half-unit inset keeps a border of width 1 inside the widget: at width 100 the path runs
    // from 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace

FilterBuilderInteractiveControl::FilterBuilderInteractiveControl(QWidget *parent) : PaintedButton(parent)
{
    setFixedHeight(28);
    // Tab reaches the control, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void FilterBuilderInteractiveControl::changeEvent(QEvent *event)
{
    PaintedButton::changeEvent(event);
    // The pointing hand only while a click would do something.
    if (event->type() == QEvent::EnabledChange) {
        // The event also arrives when an ancestor is enabled or disabled, so the effective state
        // is read here.
        if (isEnabled())
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
}

QPainterPath FilterBuilderInteractiveControl::focusRingPath() const
{
    QPainterPath path;
    // An inset of 1 from the fill's radius of 8 gives 7, which keeps the ring parallel to the
    // corners.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    return path;
}

// Disabled beats pressed and pressed beats hovered, because a held button is normally hovered too.
// With (0.85, 1.0, 0.5) a held button gets 0.85 and a disabled one 0.5.
qreal FilterBuilderInteractiveControl::stateOpacity(qreal pressed, qreal hovered, qreal disabled) const
{
    if (!isEnabled())
        return disabled;
    if (isDown())
        return pressed;
    return isHovering() ? hovered : 1.0;
}

FilterBuilderCloseButton::FilterBuilderCloseButton(QWidget *parent) : FilterBuilderInteractiveControl(parent)
{
    // Replaces the height of 28 set by the base constructor.
    setFixedSize(24, 24);
    setAccessibleName(tr("Remove Filter"));
}

void FilterBuilderCloseButton::paintButton(QPainter &painter, bool dark)
{
    // Applies to everything drawn after it, the hover fill as well as the symbol.
    painter.setOpacity(isDown() ? 0.85 : 1.0);
    if (isHoveringEnabled())
        fillRounded(painter, rect(),
                    dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.3)
                         : SystemColors::withOpacity(SystemColors::color(NamedTint::gray, false), 0.2));
    const QPixmap icon = SymbolImage::pixmap(QStringLiteral("xmark"), 12, SystemColors::color(SystemColor::label, dark),
                                             devicePixelRatioF());
    // The target is in logical units and icon.rect() in device pixels, so a high-density pixmap is
    // fitted into 12 by 12. In the 24-wide button the symbol starts at (24 - 12) / 2 = 6.
    painter.drawPixmap(QRectF((width() - 12) / 2.0, (height() - 12) / 2.0, 12, 12), icon, QRectF(icon.rect()));
}

FilterBuilderTokenView::FilterBuilderTokenView(int width, QWidget *parent) : QWidget(parent)
{
    setFixedSize(width, 28);
}

void FilterBuilderTokenView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Painted, so a screen reader reads it from its name.
    setAccessibleName(text);
    update();
}

void FilterBuilderTokenView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    fillRounded(painter, rect(), SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.1));
    painter.setFont(labelFont());
    // Must follow fillRounded, which left the painter without a pen; text drawn then would not
    // appear.
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

FilterBuilderMenuControl::FilterBuilderMenuControl(int width, QWidget *parent) : FilterBuilderInteractiveControl(parent)
{
    setFixedWidth(width);
}

void FilterBuilderMenuControl::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    update();
}

void FilterBuilderMenuControl::paintButton(QPainter &painter, bool dark)
{
    painter.setOpacity(isDown() ? 0.9 : 1.0);
    // Hovering changes the fill in the light appearance alone; the dark one keeps the same fill.
    const QColor fill = isHoveringEnabled() && !dark
                            ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, false), 0.2)
                            : SystemColors::withOpacity(SystemColors::color(SystemColor::controlBackground, dark), 0.2);
    fillRounded(painter, rect(), fill, SystemColors::color(SystemColor::separator, dark));
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // Left padding, gap before the chevron, chevron and right padding: a control 160 wide leaves
    // 126 for the title, and one 120 wide leaves 86.
    const qreal available = width() - 8 - 8 - 10 - 8;
    painter.setFont(font);
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.drawText(QRectF(8, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, available));
    const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.down"), 10,
                                                SystemColors::color(SystemColor::secondaryLabel, dark), devicePixelRatioF());
    painter.drawPixmap(QRectF(width() - 8 - 10, (height() - 10) / 2.0, 10, 10), chevron, QRectF(chevron.rect()));
}

FilterBuilderButton::FilterBuilderButton(Style style, const QString &title, QWidget *parent)
    : FilterBuilderInteractiveControl(parent), m_style(style), m_title(title)
{
    // Measuring here works because the initialiser list has already set the style, which picks the
    // font, and the title.
    setFixedWidth(sizeHint().width());
    setAccessibleName(title);
}

QFont FilterBuilderButton::titleFont() const
{
    // Measuring and painting both take the font from here; if they differed, the computed width
    // would no longer fit the label.
    return labelFont(m_style == Style::primary ? QFont::Medium : QFont::Normal);
}

qreal FilterBuilderButton::chromeWidth() const
{
    // 43 with the plus symbol, 24 without. paintButton places its parts with the same numbers, so
    // change both together.
    return m_style == Style::add ? 12 + 13 + 6 + 12 : 12 + 12;
}

QSize FilterBuilderButton::sizeHint() const
{
    const qreal text = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    return QSize(int(std::ceil(chromeWidth() + text)), 28);
}

int FilterBuilderButton::minimumShownWidth() const
{
    const qreal ellipsis = QFontMetricsF(titleFont()).horizontalAdvance(QStringLiteral("\u2026"));
    // A title narrower than the ellipsis would put this minimum above sizeHint; qMin prevents
    // that, since std::clamp in setShownWidth is undefined when its lower bound exceeds the upper.
    return qMin(sizeHint().width(), int(std::ceil(chromeWidth() + ellipsis)));
}

void FilterBuilderButton::setShownWidth(int width)
{
    // Every layout pass of the bar sets the width again; a button that keeps it is not drawn again
    // (a new width repaints it, a new title did already).
    setFixedWidth(std::clamp(width, minimumShownWidth(), sizeHint().width()));
    // isElided compares the width just set, so this must come after setFixedWidth. A label that
    // fits again loses its tooltip.
    if (const QString tip = isElided() ? m_title : QString(); tip != toolTip())
        setToolTip(tip);
}

void FilterBuilderButton::paintButton(QPainter &painter, bool dark)
{
    QColor text = SystemColors::color(SystemColor::label, dark);
    if (m_style == Style::primary) {
        // A disabled primary button stays at full opacity here, as its fill and text colour
        // already show the state.
        painter.setOpacity(isEnabled() && (isHovering() || isDown()) ? 0.8 : 1.0);
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        fillRounded(painter, rect(), isEnabled() ? accent : SystemColors::withOpacity(accent, 0.5));
        text = SystemColors::color(isEnabled() ? SystemColor::textBackground : SystemColor::secondaryLabel, dark);
    } else {
        // Hovering passes 1.0 because the grey fill below marks it instead of dimming.
        painter.setOpacity(stateOpacity(0.85, 1.0, 0.5));
        if (isHoveringEnabled())
            fillRounded(painter, rect(), SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.1));
    }
    qreal x = 12;
    if (m_style == Style::add) {
        const QPixmap plus = SymbolImage::pixmap(QStringLiteral("plus"), 13, text, devicePixelRatioF());
        painter.drawPixmap(QRectF(12, (height() - 13) / 2.0, 13, 13), plus, QRectF(plus.rect()));
        x += 13 + 6;
    }
    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(text);
    // What chromeWidth leaves over: with the plus symbol x is 31, so a button 100 wide has 57 for
    // its label.
    const qreal available = width() - x - 12;
    // A little slack, so a label at its whole width is never cut by rounding.
    painter.drawText(QRectF(x, 0, available + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, available + 0.5));
}

FilterBuilderTextField::FilterBuilderTextField(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(28);
    setCursor(Qt::IBeamCursor);
    m_textField = new QLineEdit(this);
    m_textField->setFrame(false);
    m_textField->setFont(labelFont());
    m_textField->setPlaceholderText(tr("Enter a value"));
    m_textField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The line edit has neither frame nor background, so the box painted by this widget shows
    // through.
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
}

void FilterBuilderTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillRounded(painter, rect(), Qt::transparent,
                SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    m_textField->setGeometry(8, (height() - m_textField->sizeHint().height()) / 2, width() - 16,
                             m_textField->sizeHint().height());
}

void FilterBuilderTextField::mousePressEvent(QMouseEvent *event)
{
    m_textField->setFocus(Qt::MouseFocusReason);
    // The press is in this widget's coordinates: with the line edit at 8, a press at x = 3 becomes
    // -5 in the field.
    const QPoint inField = m_textField->mapFrom(this, event->position().toPoint());
    m_textField->setCursorPosition(m_textField->cursorPositionAt(inField));
}

FilterBuilderDragDivider::FilterBuilderDragDivider(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(8);
    setCursor(Qt::SplitHCursor);
}

void FilterBuilderDragDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF((width() - 1) / 2.0, 0, 1, height()),
                     SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
}

void FilterBuilderDragDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_lastX = event->scenePosition().x();
}

void FilterBuilderDragDivider::mouseMoveEvent(QMouseEvent *event)
{
    // Without a recorded left press there is no drag, so moves made with another button are
    // ignored.
    if (!m_lastX)
        return;
    // Window coordinates stay steady even if the callback makes the strip itself move, which would
    // shift local ones.
    const qreal x = event->scenePosition().x();
    const qreal delta = x - *m_lastX;
    // Stored before the callback, so each report is the step since the last move: positions 100,
    // 103, 101 give 3, then -2.
    m_lastX = x;
    if (delta != 0 && onDrag)
        onDrag(delta);
}

void FilterBuilderDragDivider::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_lastX)
        return;
    // Cleared before the callback, so code run from it finds the drag finished. A press and
    // release without movement also reports an end.
    m_lastX.reset();
    if (onDragEnd)
        onDragEnd();
}
