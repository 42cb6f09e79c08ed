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

void fillRounded(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &border = {})
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace

FilterBuilderInteractiveControl::FilterBuilderInteractiveControl(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(28);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

bool FilterBuilderInteractiveControl::isDark() const
{
    return AppearanceService::isDarkFor(this);
}

void FilterBuilderInteractiveControl::setControlEnabled(bool enabled)
{
    if (enabled == m_isControlEnabled)
        return;
    m_isControlEnabled = enabled;
    if (!enabled) {
        if (m_isHovering)
            unsetCursor();
        m_isHovering = m_isPressed = false;
    }
    update();
}

qreal FilterBuilderInteractiveControl::stateOpacity(qreal pressed, qreal hovered, qreal disabled) const
{
    if (!m_isControlEnabled)
        return disabled;
    if (m_isPressed)
        return pressed;
    return m_isHovering ? hovered : 1.0;
}

void FilterBuilderInteractiveControl::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_isControlEnabled)
        return;
    m_isHovering = true;
    setCursor(Qt::PointingHandCursor);
    update();
}

void FilterBuilderInteractiveControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_isControlEnabled)
        return;
    if (m_isHovering)
        unsetCursor();
    m_isHovering = m_isPressed = false;
    update();
}

void FilterBuilderInteractiveControl::mousePressEvent(QMouseEvent *event)
{
    if (!m_isControlEnabled || event->button() != Qt::LeftButton)
        return;
    m_isPressed = true;
    update();
}

void FilterBuilderInteractiveControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isControlEnabled || !(event->buttons() & Qt::LeftButton))
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_isPressed) {
        m_isPressed = inside;
        update();
    }
}

void FilterBuilderInteractiveControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_isControlEnabled || event->button() != Qt::LeftButton)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    m_isPressed = false;
    update();
    if (inside && onActivate)
        onActivate();
}

void FilterBuilderInteractiveControl::keyPressEvent(QKeyEvent *event)
{
    // Keyboard users activate the focused control with Space or Return.
    if (m_isControlEnabled && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onActivate) {
        onActivate();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FilterBuilderInteractiveControl::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    return QWidget::event(event);
}

FilterBuilderCloseButton::FilterBuilderCloseButton(QWidget *parent) : FilterBuilderInteractiveControl(parent)
{
    setFixedSize(24, 24);
}

void FilterBuilderCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isPressed() ? 0.85 : 1.0);
    if (isHovering())
        fillRounded(painter, rect(),
                    isDark() ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.3)
                             : SystemColors::withOpacity(SystemColors::color(NamedTint::gray, false), 0.2));
    const QPixmap icon = SymbolImage::pixmap(QStringLiteral("xmark"), 12, SystemColors::color(SystemColor::label, isDark()),
                                             devicePixelRatioF());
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
    update();
}

void FilterBuilderTokenView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    fillRounded(painter, rect(), SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.1));
    painter.setFont(labelFont());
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
    update();
}

void FilterBuilderMenuControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = isDark();
    painter.setOpacity(isPressed() ? 0.9 : 1.0);
    const QColor fill = isHovering() && !dark
                            ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, false), 0.2)
                            : SystemColors::withOpacity(SystemColors::color(SystemColor::controlBackground, dark), 0.2);
    fillRounded(painter, rect(), fill, SystemColors::color(SystemColor::separator, dark));
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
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
    setFixedWidth(sizeHint().width());
}

QSize FilterBuilderButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont(m_style == Style::primary ? QFont::Medium : QFont::Normal));
    const qreal text = metrics.horizontalAdvance(m_title);
    const qreal width = m_style == Style::add ? 12 + 13 + 6 + text + 12 : 12 + text + 12;
    return QSize(int(std::ceil(width)), 28);
}

void FilterBuilderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = isDark();
    QColor text = SystemColors::color(SystemColor::label, dark);
    if (m_style == Style::primary) {
        painter.setOpacity(isControlEnabled() && (isHovering() || isPressed()) ? 0.8 : 1.0);
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        fillRounded(painter, rect(), isControlEnabled() ? accent : SystemColors::withOpacity(accent, 0.5));
        text = SystemColors::color(isControlEnabled() ? SystemColor::textBackground : SystemColor::secondaryLabel, dark);
    } else {
        painter.setOpacity(stateOpacity(0.85, 1.0, 0.5));
        if (isHovering())
            fillRounded(painter, rect(), SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.1));
    }
    qreal x = 12;
    if (m_style == Style::add) {
        const QPixmap plus = SymbolImage::pixmap(QStringLiteral("plus"), 13, text, devicePixelRatioF());
        painter.drawPixmap(QRectF(12, (height() - 13) / 2.0, 13, 13), plus, QRectF(plus.rect()));
        x += 13 + 6;
    }
    painter.setFont(labelFont(m_style == Style::primary ? QFont::Medium : QFont::Normal));
    painter.setPen(text);
    painter.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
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
    if (!m_lastX)
        return;
    const qreal x = event->scenePosition().x();
    const qreal delta = x - *m_lastX;
    m_lastX = x;
    if (delta != 0 && onDrag)
        onDrag(delta);
}

void FilterBuilderDragDivider::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_lastX)
        return;
    m_lastX.reset();
    if (onDragEnd)
        onDragEnd();
}
