/*
 * Builds the pill's three buttons and shows the current percentage between them. A click only
 * calls the matching std::function; nothing here changes the percentage by itself, so whoever
 * handles the callback has to send the new value back through setZoomPercentage. Until then the
 * pill keeps showing the previous text.
 */
#include "ui/canvas/CanvasZoomOverlayView.h"

#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/ViewStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>

namespace {

void call(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

} // namespace

// The click lambdas read the callbacks at click time, so these can be assigned or replaced after
// construction, and a click on an unset one does nothing.
CanvasZoomOverlayView::CanvasZoomOverlayView(QWidget *parent)
    : CanvasPill(parent),
      m_zoomOutButton(makeToolbarIconButton(QStringLiteral("minus"), [this] { call(onZoomOut); }, this)),
      m_zoomPercentButton(new IconButton(ButtonStyle::HoverActionButtonStyleText, QString(), this)),
      m_zoomInButton(makeToolbarIconButton(QStringLiteral("plus"), [this] { call(onZoomIn); }, this))
{
    setObjectName(QStringLiteral("CanvasZoomOverlayView"));
    m_zoomOutButton->setTooltipText(tr("Zoom Out"));
    m_zoomInButton->setTooltipText(tr("Zoom In"));

    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(11);
    monospaced.setWeight(QFont::Medium);
    m_zoomPercentButton->setText(QStringLiteral("50%"));
    m_zoomPercentButton->setFont(monospaced);
    m_zoomPercentButton->setTint(SystemColor::secondaryLabel);
    m_zoomPercentButton->setFocusPolicy(Qt::StrongFocus);
    m_zoomPercentButton->setToolTip(tr("Reset Zoom (100%)"));
    m_zoomPercentButton->setAccessibleName(tr("Reset Zoom"));
    m_zoomPercentButton->setAccessibleDescription(m_zoomPercentButton->text());
    connect(m_zoomPercentButton, &QAbstractButton::clicked, this, [this] { call(onResetZoom); });

    QHBoxLayout *layout = contentLayout();
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_zoomOutButton);
    layout->addWidget(m_zoomPercentButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_zoomInButton);
}

void CanvasZoomOverlayView::setZoomPercentage(int percentage)
{
    m_zoomPercentage = percentage;
    const QString text = QString::number(percentage) + QLatin1Char('%');
    m_zoomPercentButton->setText(text);
    m_zoomPercentButton->setAccessibleDescription(text);
    // The text's width changes with its number of digits, as from 99% to 100%, so the pill is
    // fitted again.
    adjustSize();
}
