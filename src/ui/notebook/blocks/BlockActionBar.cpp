/*
 * Lays out a card's action buttons in one row and passes each click to the owner's callback,
 * holding no block state itself. The owner calls updateDashboardButton whenever the block's
 * dashboard visibility changes, and shows or hides the configure button through configButton().
 * Painting supplies only the rounded plate; the child buttons draw themselves on top.
 */
#include "ui/notebook/blocks/BlockActionBar.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/BlockActionButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

void setBarTooltip(QWidget *button, const QString &text)
{
    setCustomTooltip(button, text, std::nullopt, TooltipPosition::top, 0, 8);
}

} // namespace

BlockActionBar::BlockActionBar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)),
      m_runButton(new BlockActionButton(QStringLiteral("play.fill"), 10, tr("Run"), this)),
      m_dashboardButton(new BlockActionButton(QStringLiteral("square.grid.2x2"), 10, tr("Show in Dashboard"), this)),
      m_configButton(new BlockActionButton(QStringLiteral("gearshape"), 10, tr("Configure"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(0);
    // Ties the bar's size to its visible buttons, so showing or hiding one resizes it without
    // further calls. Two buttons give 4 + 26 + 26 + 4 = 60 wide, three give 86. The height is 3 +
    // 20 + 3 = 26, which equals barHeight.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(m_dashboardButton);
    row->addWidget(m_configButton);
    row->addWidget(m_runButton);
    // Starts hidden, and a hidden widget takes no room in the row. The owner shows it for the
    // blocks that can be configured.
    m_configButton->hide();
    setBarTooltip(m_runButton, tr("Run"));
    setBarTooltip(m_configButton, tr("Configure"));
    // The buttons answer through the bar, which owns them, so a click never outlives it.
    connect(m_runButton, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onRun)
            m_callbacks.onRun();
    });
    connect(m_dashboardButton, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onToggleDashboard)
            m_callbacks.onToggleDashboard();
    });
    connect(m_configButton, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onConfig)
            m_callbacks.onConfig(m_configButton);
    });
    // Tests the member because the parameter has been moved from. The check is made once, here, so
    // the click handler below can call onMenu without testing it again; without the callback
    // m_menuButton stays null.
    if (m_callbacks.onMenu) {
        m_menuButton = new BlockActionButton(QStringLiteral("ellipsis"), 13, tr("More"), this);
        m_menuButton->setPressEffect(false);
        row->addWidget(m_menuButton);
        connect(m_menuButton, &QAbstractButton::clicked, this, [this] { m_callbacks.onMenu(m_menuButton); });
    }
    setFixedHeight(barHeight);
}

void BlockActionBar::updateDashboardButton(bool isHiddenInDashboard)
{
    // The filled symbol stands for a block that is shown, while the text names what a click will
    // do, so the two change together.
    m_dashboardButton->setSymbolName(isHiddenInDashboard ? QStringLiteral("square.grid.2x2")
                                                         : QStringLiteral("square.grid.2x2.fill"));
    const QString text = isHiddenInDashboard ? tr("Show in Dashboard") : tr("Hide from Dashboard");
    m_dashboardButton->setAccessibleName(text);
    setBarTooltip(m_dashboardButton, text);
}

void BlockActionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const double border = dark ? 1 : 0.5;
    const QColor fill = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.06)
                             : SystemColors::color(NamedTint::white, false);
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), border));
    painter.setBrush(fill);
    // A stroke is centred on its path, so the plate is inset by half the pen, 0.5 in dark and 0.25
    // in light, to keep the outer half from being cut off at the widget's edge.
    const double half = border / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 7, 7);
}
