/*
 * Draws a row of equal-width text segments and moves a rounded highlight to the selected one.
 * Clicks and arrow keys go through choose(), which stores the selection first and then tells the
 * owner; setSelection() from outside moves the highlight without calling the owner back. The
 * highlight is kept as a rectangle of its own, apart from the selection, so that it can lie
 * between two segments while m_slide runs. Painting, hit testing and the slide's target all take
 * their geometry from segmentRect().
 */
#include "ui/tableactions/SegmentedTextToggle.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr qreal padding = 2;
constexpr qreal spacing = 4;
constexpr qreal labelPadding = 6;
constexpr int fontSize = 11;

// Compares in composed form, so an "é" stored as one code point equals an "e" followed by a
// combining accent. A plain == would leave such an option without a highlight.
bool sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

SegmentedTextToggle::SegmentedTextToggle(QStringList options, QString segmentId, LabelTransform labelTransform,
                                         QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_segmentId(std::move(segmentId)),
      m_labelTransform(std::move(labelTransform))
{
    setObjectName(m_segmentId);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    // Stands in for a spring of 0.3 s response and 0.7 damping: a short overshoot, then rest.
    m_slide->setDuration(300);
    m_slide->setEasingCurve(QEasingCurve::OutBack);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlight = value.toRectF();
        update();
    });
}

// The early return keeps a repeated value from restarting a slide that is still running.
void SegmentedTextToggle::setSelection(const QString &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    slideHighlightTo(selectedIndex());
}

int SegmentedTextToggle::selectedIndex() const
{
    for (int index = 0; index < m_options.size(); ++index)
        if (sameText(m_options.at(index), m_selection))
            return index;
    return -1;
}

QString SegmentedTextToggle::labelFor(const QString &option) const
{
    return m_labelTransform ? m_labelTransform(option) : option;
}

// Shares the width left inside the padding equally among the options. At 200 px with two options
// the inner width is 196, each segment gets (196 - 4) / 2 = 96, and the second starts at 2 + 96 +
// 4 = 102. An index out of range, such as the -1 for no selection, gives an empty rectangle.
QRectF SegmentedTextToggle::segmentRect(int index) const
{
    const qsizetype count = m_options.size();
    if (index < 0 || index >= count)
        return {};
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const qreal width = std::max<qreal>(0, (inner.width() - spacing * qreal(count - 1)) / qreal(count));
    return {inner.left() + index * (width + spacing), inner.top(), width, inner.height()};
}

QRectF SegmentedTextToggle::highlightRect() const
{
    return m_highlight;
}

QSize SegmentedTextToggle::sizeHint() const
{
    const QFontMetrics metrics(ViewStyle::font(fontSize));
    int widest = 0;
    for (const QString &option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(labelFor(option)));
    const qsizetype count = m_options.size();
    // The 12 is labelPadding on both sides of the text. Two options whose widest label is 40 px
    // need 4 + 2 * 52 + 4 = 112 px.
    const int width = int(2 * padding + count * (widest + 12) + spacing * std::max<qsizetype>(0, count - 1));
    return {width, int(2 * padding + 2 * labelPadding + metrics.height())};
}

void SegmentedTextToggle::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom gives up one pixel more than the other edges, because the shadow is the same
    // shape moved down by one.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QPainterPath background;
    background.addRoundedRect(frame, 10, 10);
    painter.fillPath(background.translated(0, 1), SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.1));
    painter.fillPath(background, dark ? SystemColors::withOpacity(SystemColors::color(SystemColor::control, true), 0.3)
                                      : SystemColors::color(NamedTint::white, dark));
    if (!m_highlight.isEmpty()) {
        QPainterPath highlight;
        highlight.addRoundedRect(m_highlight, 8, 8);
        painter.fillPath(highlight, SystemColors::withOpacity(SystemColors::color(SystemColor::secondaryLabel, dark),
                                                              dark ? 1.0 : 0.2));
    }
    painter.setFont(ViewStyle::font(fontSize));
    const int selected = selectedIndex();
    for (int index = 0; index < m_options.size(); ++index) {
        painter.setPen(SystemColors::color(index == selected ? SystemColor::label : SystemColor::secondaryLabel, dark));
        painter.drawText(segmentRect(index), Qt::AlignCenter, labelFor(m_options.at(index)));
    }
    // The focus ring sits on the selected segment's resting place, so it does not travel with the
    // sliding highlight.
    if (hasFocus() && selected >= 0) {
        painter.setPen(QPen(SystemColors::color(NamedTint::appAccent, dark), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(segmentRect(selected).adjusted(1, 1, -1, -1), 7, 7);
    }
}

void SegmentedTextToggle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press in the gap between segments or in the outer padding matches none of them and changes
    // nothing.
    for (int index = 0; index < m_options.size(); ++index)
        if (segmentRect(index).contains(event->position())) {
            choose(index);
            return;
        }
}

void SegmentedTextToggle::keyPressEvent(QKeyEvent *event)
{
    const int current = selectedIndex();
    if (event->key() == Qt::Key_Left && current > 0)
        return choose(current - 1);
    // There is no wrap-around: Right on the last option and Left on the first fall through to
    // QWidget. With no selection current is -1, so Right picks index 0.
    if (event->key() == Qt::Key_Right && current + 1 < m_options.size())
        return choose(current + 1);
    if (event->key() == Qt::Key_Right && current < 0 && !m_options.isEmpty())
        return choose(0);
    QWidget::keyPressEvent(event);
}

// A running slide aims at a rectangle of the old width, so it is stopped and the highlight is put
// straight onto its segment at the new size.
void SegmentedTextToggle::resizeEvent(QResizeEvent *)
{
    m_slide->stop();
    m_highlight = segmentRect(selectedIndex());
}

void SegmentedTextToggle::choose(int index)
{
    const QString option = m_options.at(index);
    setSelection(option);
    if (onSelectionChanged)
        onSelectionChanged(option);
}

void SegmentedTextToggle::slideHighlightTo(int index)
{
    const QRectF target = segmentRect(index);
    // Stopping leaves m_highlight where it was drawn last, so a new choice made in mid-slide
    // starts from there and does not jump.
    m_slide->stop();
    if (m_highlight.isEmpty() || target.isEmpty() || !isVisible()) {
        // Nothing to slide from (or to): the highlight appears or goes at once.
        m_highlight = target;
        update();
        return;
    }
    m_slide->setStartValue(m_highlight);
    m_slide->setEndValue(target);
    m_slide->start();
}
