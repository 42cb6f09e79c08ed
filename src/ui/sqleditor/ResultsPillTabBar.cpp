#include "ui/sqleditor/ResultsPillTabBar.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

bool isDark()
{
    return AppearanceService::paletteIsDark(QPalette());
}

QEasingCurve selectionCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    return curve;
}

} // namespace

ResultPillTab::ResultPillTab(int index, qint64 rowCount, QWidget *parent)
    : PaintedButton(parent), m_index(index), m_rowCount(rowCount)
{
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAccessibleName(titleText() + QLatin1Char(' ') + countText());
}

QString ResultPillTab::titleText() const
{
    return tr("Result ") + QString::number(m_index + 1);
}

QString ResultPillTab::countText() const
{
    return QLatin1Char('(') + QLocale().toString(m_rowCount) + QLatin1Char(')');
}

QSize ResultPillTab::sizeHint() const
{
    const QFontMetrics title(ViewStyle::font(11, QFont::Medium));
    const QFontMetrics count(ViewStyle::font(10));
    return QSize(14 + title.horizontalAdvance(titleText()) + 4 + count.horizontalAdvance(countText()) + 14, 28);
}

void ResultPillTab::paintButton(QPainter &painter, bool dark)
{
    const bool selected = isChecked();
    const QColor text = SystemColors::color(selected ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const QFont titleFont = ViewStyle::font(11, QFont::Medium);
    const QFont countFont = ViewStyle::font(10);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(titleText());
    painter.setFont(titleFont);
    painter.setPen(text);
    painter.drawText(QRect(14, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, titleText());
    painter.setFont(countFont);
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(QRect(14 + titleWidth + 4, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
}

QPainterPath ResultPillTab::focusRingPath() const
{
    // The selection pill's outline.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    return path;
}

ResultsPillTabBar::ResultsPillTabBar(const QList<qint64> &rowCounts, int selectedIndex, std::function<void(int)> onSelect,
                                     QWidget *parent)
    : QWidget(parent), m_selectedIndex(selectedIndex), m_onSelect(std::move(onSelect)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ResultsPillTabBar"));
    setMinimumHeight(32);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (int i = 0; i < rowCounts.size(); ++i) {
        auto *tab = new ResultPillTab(i, rowCounts[i], this);
        tab->setCheckable(true);
        tab->setChecked(i == selectedIndex);
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            setSelectedIndex(i);
            if (m_onSelect)
                m_onSelect(i);
        });
        m_tabs.append(tab);
        layout->addWidget(tab, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    m_animation->setDuration(300);
    m_animation->setEasingCurve(selectionCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pill = value.toRectF();
        update();
    });
}

QRectF ResultsPillTabBar::tabFrame(int index) const
{
    const ResultPillTab *tab = m_tabs.value(index);
    return tab ? QRectF(tab->geometry()) : QRectF();
}

void ResultsPillTabBar::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    for (ResultPillTab *tab : m_tabs)
        tab->setChecked(tab->index() == index);
    m_animation->stop();
    m_animation->setStartValue(m_pill);
    m_animation->setEndValue(tabFrame(index));
    m_animation->start();
}

void ResultsPillTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_animation->state() != QAbstractAnimation::Running)
        m_pill = tabFrame(m_selectedIndex);
}

void ResultsPillTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(background, SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), dark ? 0.2 : 0.04));
    if (m_pill.isEmpty())
        m_pill = tabFrame(m_selectedIndex);
    if (m_pill.isEmpty())
        return;
    QPainterPath pill;
    pill.addRoundedRect(m_pill, 7, 7);
    painter.fillPath(pill.translated(0, 0.5), SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.1));
    painter.fillPath(pill, dark ? SystemColors::withOpacity(SystemColors::color(SystemColor::control, dark), 0.3)
                                : SystemColors::color(NamedTint::white, dark));
}
