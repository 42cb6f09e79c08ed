/*
 * Assembles a notebook tab as one rounded card holding two stacked containers, one for the
 * document and one for the dashboard, with the toolbar and a save failure bar above them. The tab
 * state's view mode picks the container, and whether the document has blocks picks between the
 * blocks and the empty prompt. Changes in either schedule a visibility update, while a resize or a
 * new save failure runs the layout. Scrolling in the blocks or the dashboard is reported back to
 * the tab state.
 */
#include "ui/notebook/NotebookMainPaneController.h"

#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/dashboards/DashboardGridController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/NotebookEmptyStateController.h"
#include "ui/notebook/NotebookHeaderView.h"
#include "ui/notebook/NotebookToolbar.h"
#include "ui/notebook/blocks/NotebookBlocksController.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int cardInset = 4;
constexpr int radiusMs = 200;

// The card: a rounded fill by appearance under a faint hairline shadow; its children are clipped
// to the rounded shape by the mask it keeps.
class RoundedCard : public QWidget {
public:
    using QWidget::QWidget;
    // Kept between calls because the mask depends on the size as well: each resize rebuilds it
    // from this value. It is also where a new radius animation starts.
    qreal radius = NotebookMainPaneController::restingCornerRadius;

    void applyRadius(qreal value)
    {
        radius = value;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        applyRadius(radius);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(NotebookColors::cardShadow(), 1));
        painter.setBrush(NotebookColors::cardBackground(AppearanceService::isDarkFor(this)));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

NotebookMainPaneController::NotebookMainPaneController(NotebookTabModels *models,
                                                       NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_models(models), m_mainContentView(new RoundedCard(this)),
      m_radiusAnimation(new QVariantAnimation(this)), m_visibilityLoop([this] { updateVisibility(); })
{
    setObjectName(QStringLiteral("NotebookMainPaneController"));
    // Each view gets a header of its own, since a widget can have only one parent. Both are made
    // first because the blocks and dashboard controllers take them as arguments, and they stay in
    // step by following the same document.
    m_headerController = new NotebookHeaderViewController(models, notifications);
    m_dashboardHeaderController = new NotebookHeaderViewController(models, notifications);
    m_emptyStateController = new NotebookEmptyStateController(models, notifications);
    m_blocksController = new NotebookBlocksController(models, m_headerController, notifications);
    m_dashboardController = new DashboardGridController(models, m_dashboardHeaderController, notifications);
    QPointer<NotebookMainPaneController> self(this);
    // Shared by both views, so the flag tells the state of whichever reported last: an offset of 0
    // clears it, 12 sets it. The guarded pointer covers a report that arrives after this pane is
    // gone.
    const auto scrolled = [self](double offset) {
        if (self)
            self->m_models->tabState().setScrolled(offset > 0);
    };
    m_blocksController->onScrollOffsetChanged = scrolled;
    m_dashboardController->onScrollOffsetChanged = scrolled;

    m_notebookContainer = new QWidget(m_mainContentView);
    m_blocksController->setParent(m_notebookContainer);
    m_emptyStateController->setParent(m_notebookContainer);
    m_dashboardContainer = new QWidget(m_mainContentView);
    m_dashboardController->setParent(m_dashboardContainer);
    m_toolbarController = new NotebookToolbarController(models, notifications, m_mainContentView);
    m_saveFailureBar = new QLabel(m_mainContentView);
    m_saveFailureBar->setObjectName(QStringLiteral("saveFailureBar"));
    m_saveFailureBar->setWordWrap(true);
    m_saveFailureBar->setFont(ViewStyle::font(12));
    m_saveFailureBar->setContentsMargins(12, 6, 12, 6);
    m_saveFailureBar->hide();

    m_radiusAnimation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_radiusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        static_cast<RoundedCard *>(m_mainContentView)->applyRadius(value.toReal());
    });

    // Sets the starting state directly, since the signals connected below only tell of later
    // changes.
    updateVisibility();
    updateSaveFailure();
    connect(&models->document(), &NotebookDocument::blocksChanged, this, [this] { m_visibilityLoop.schedule(); });
    for (auto signal : {&NotebookTabState::viewModeChanged, &NotebookTabState::isViewingPublishedChanged,
                        &NotebookTabState::isPublishPreviewingChanged})
        connect(&models->tabState(), signal, this, [this] { m_visibilityLoop.schedule(); });
    connect(&models->document(), &NotebookDocument::saveFailureChanged, this, &NotebookMainPaneController::updateSaveFailure);
    notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) {
        m_mainContentView->update();
        updateSaveFailure();
    });
}

qreal NotebookMainPaneController::cornerRadius() const { return static_cast<RoundedCard *>(m_mainContentView)->radius; }

void NotebookMainPaneController::setCornerRadius(qreal radius, bool animated)
{
    auto *card = static_cast<RoundedCard *>(m_mainContentView);
    // Stopped before anything else, or a running animation would go on to overwrite a radius
    // applied at once.
    m_radiusAnimation->stop();
    const int duration = InterfaceEnvironment::motionDuration(this, radiusMs, 0);
    if (!animated || duration == 0) {
        card->applyRadius(radius);
        return;
    }
    m_radiusAnimation->setDuration(duration);
    // Starts from the radius now on the card, so a change of direction does not jump. If a move
    // from 16 to 0 is interrupted at 9, the way back runs from 9 to 16.
    m_radiusAnimation->setStartValue(card->radius);
    m_radiusAnimation->setEndValue(radius);
    m_radiusAnimation->start();
}

// Makes two independent choices. The empty prompt and the blocks are switched even while the
// dashboard hides their container, so the right one is in place when the document view returns.
void NotebookMainPaneController::updateVisibility()
{
    const bool dashboard = m_models->tabState().viewMode() == NotebookViewMode::dashboard;
    const bool empty = m_models->document().blocks().isEmpty();
    m_notebookContainer->setVisible(!dashboard);
    m_dashboardContainer->setVisible(dashboard);
    m_emptyStateController->setVisible(empty);
    m_blocksController->setVisible(!empty);
}

void NotebookMainPaneController::updateSaveFailure()
{
    const std::optional<QString> failure = m_models->document().saveFailure();
    // Shown before layoutCard() is called, which places the bar only while it is visible. Without
    // a failure the bar is just hidden and keeps its old text.
    m_saveFailureBar->setVisible(failure.has_value());
    if (!failure)
        return;
    m_saveFailureBar->setText(tr("Your changes could not be saved: %1. They are kept and written again with the next change.")
                                  .arg(*failure));
    m_saveFailureBar->setAccessibleName(m_saveFailureBar->text());
    ViewStyle::setTextColor(m_saveFailureBar, SystemColors::current(SystemColor::label, this));
    ViewStyle::setBackground(m_saveFailureBar, SystemColors::withOpacity(SystemColors::current(SystemColor::systemRed, this), 0.18));
    // Run last because the bar's height depends on how the new text wraps.
    layoutCard();
}

void NotebookMainPaneController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

// Works from the outside in, as each step reads the size set by the one before. A pane of 800 by
// 600 gives a card of 792 by 592, and both containers fill it, with the toolbar lying over their
// top edge.
void NotebookMainPaneController::layoutCard()
{
    m_mainContentView->setGeometry(rect().adjusted(cardInset, cardInset, -cardInset, -cardInset));
    const QRect inside = m_mainContentView->rect();
    m_notebookContainer->setGeometry(inside);
    m_dashboardContainer->setGeometry(inside);
    m_blocksController->setGeometry(m_notebookContainer->rect());
    m_dashboardController->setGeometry(m_dashboardContainer->rect());
    m_toolbarController->setGeometry(0, 0, inside.width(), m_toolbarController->sizeHint().height());
    m_toolbarController->raise();
    updateContentInsets();
    if (m_saveFailureBar->isVisible()) {
        // The bar keeps 12 free on either side, so a card 792 wide measures the wrapped text at
        // 768. It sits just below the toolbar and is raised after it, over the content.
        const int barHeight = m_saveFailureBar->heightForWidth(inside.width() - 24);
        m_saveFailureBar->setGeometry(12, m_toolbarController->height(), inside.width() - 24, barHeight);
        m_saveFailureBar->raise();
    }
}

// Needs the container's size, so layoutCard() sets that first. The blocks and the dashboard fill
// the card and take the toolbar's height as an inset, whereas the prompt is moved down as a whole.
// With a toolbar of 40 and a container of 592 it gets 552, and 0 if the container is lower than
// the toolbar.
void NotebookMainPaneController::updateContentInsets()
{
    const int h = m_toolbarController->sizeHint().height();
    m_blocksController->setTopInset(h);
    m_dashboardController->setTopInset(h);
    m_emptyStateController->setGeometry(0, h, m_notebookContainer->width(), std::max(0, m_notebookContainer->height() - h));
}

// The ancestor check limits this to widgets inside the pane, so focus held elsewhere in the window
// is left alone.
void NotebookMainPaneController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No field of the tab holds the keyboard when it comes on screen.
    if (QWidget *focused = focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}
