/*
 * Lays out a notebook tab as a main pane with an agent inspector that slides in and out beside it.
 * A change of the tab's sidebar flag schedules a sync, which starts a slide when none is running;
 * each step sizes the splitter, fades the inspector and reports how far it is open. The outer
 * controller turns those reports into the insets of the container around the split. The settled
 * state changes only when a slide ends, and a flag that changed meanwhile is then taken up.
 */
#include "ui/notebook/NotebookContentController.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "ui/notebook/NotebookTabModels.h"
#include "services/ai/AIClients.h"
#include "services/ai/BedrockService.h"
#include "ui/kit/HoverDividerSplitView.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
// The controller keeps its popover in a guarded pointer, which needs the full type.
#include "ui/agent/AgentChatHistoryPopoverController.h"
#include "ui/notebook/NotebookAgentController.h"
#include "ui/notebook/NotebookMainPaneController.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QEasingCurve easeOut()
{
    // Steepest at the start and flat at the end, so the inspector sets off quickly and settles
    // gently.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double mix(double from, double to, double t) { return from + (to - from) * t; }

} // namespace

// Starts in the collapsed state that m_collapsed is initialised to, with the inspector hidden. The
// environment is kept by reference, so it has to outlive this widget.
NotebookInnerSplitController::NotebookInnerSplitController(QWidget *content, QWidget *inspector,
                                                           NotebookTabModels *models,
                                                           const ApplicationEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_models(models), m_environment(environment),
      m_splitView(new HoverDividerSplitView(this)), m_content(content), m_inspector(inspector),
      m_transition(new QVariantAnimation(this)), m_flagLoop([this] { syncInspectorWithDataController(); })
{
    setObjectName(QStringLiteral("NotebookInnerSplitController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitView);
    m_splitView->setOrientation(Qt::Horizontal);
    m_splitView->addWidget(content);
    m_splitView->addWidget(inspector);
    m_splitView->setCollapsible(0, false);
    m_splitView->setCollapsible(1, false);
    // The main pane takes a change of the window's width first.
    m_splitView->setStretchFactor(0, 1);
    m_splitView->setStretchFactor(1, 0);
    content->setMinimumWidth(contentMinimumWidth);
    inspector->setMinimumWidth(inspectorMinimumWidth);
    inspector->setMaximumWidth(inspectorMaximumWidth);
    inspector->hide();
    m_splitView->setSidebarCollapsed(true);

    m_transition->setEasingCurve(easeOut());
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    // The value has already been through the easing curve. Opening to 400 at progress 0.25 gives
    // width 100 and shown 0.25; collapsing from 400 at the same progress gives width 300 and shown
    // 0.75.
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        const double shown = m_collapsing ? 1 - m_progress : m_progress;
        const double target = m_collapsing ? 0 : m_lastExpandedWidth;
        const int width = int(std::round(mix(m_startWidth, target, m_progress)));
        m_splitView->setSizes({std::max(0, m_splitView->width() - width), width});
        if (m_fade)
            m_fade->setOpacity(shown);
        if (onTransitionStep)
            onTransitionStep(shown);
    });
    connect(m_transition, &QVariantAnimation::finished, this, &NotebookInnerSplitController::finishTransition);
    // Reports drags of the handle, not the setSizes calls of a slide; the check still keeps widths
    // seen during a transition or while collapsed from replacing the remembered one.
    connect(m_splitView, &QSplitter::splitterMoved, this, [this] {
        if (isAnimating() || m_collapsed)
            return;
        m_lastExpandedWidth = clampInspectorWidth(m_inspector->width());
    });
    connect(&models->tabState(), &NotebookTabState::isRightSidebarVisibleChanged, this, [this] { m_flagLoop.schedule(); });
}

bool NotebookInnerSplitController::isAnimating() const { return m_transition->state() == QAbstractAnimation::Running; }

// Brings a width into the range of 350 to 600: 200 becomes 350, 480 stays, 700 becomes 600.
double NotebookInnerSplitController::clampInspectorWidth(double width)
{
    return std::min(std::max(width, double(inspectorMinimumWidth)), double(inspectorMaximumWidth));
}

// Does nothing to the panes while a slide runs, since m_collapsed still holds the state before it;
// finishTransition schedules this again if the flag and the settled state then disagree.
void NotebookInnerSplitController::syncInspectorWithDataController()
{
    const bool visible = m_models->tabState().isRightSidebarVisible();
    if (visible) {
        if (!isAnimating() && m_collapsed)
            setInspectorCollapsed(false);
        // Warms the credential cache before the agent's first request; failures are the client's.
        if (m_environment.aiClients)
            m_environment.aiClients->bedrock().prefetchCredentials();
    } else if (!isAnimating() && !m_collapsed) {
        // Has to be read before the slide starts, because each step narrows the inspector; the
        // next opening returns to this width.
        m_lastExpandedWidth = clampInspectorWidth(m_inspector->width());
        setInspectorCollapsed(true);
    }
}

// Starts a slide towards the given state. It does not check for a running one, so callers test
// isAnimating first.
void NotebookInnerSplitController::setInspectorCollapsed(bool collapse)
{
    m_collapsing = collapse;
    m_splitView->setSidebarCollapsed(collapse);
    m_splitView->update();
    m_startWidth = collapse ? m_inspector->width() : 0;
    // The slide may pass below the inspector's minimum width.
    m_inspector->setMinimumWidth(0);
    // The inspector owns the effect and deletes it when another or none is set, which is why
    // m_fade is a guarded pointer.
    m_fade = new QGraphicsOpacityEffect(m_inspector);
    m_fade->setOpacity(collapse ? 1 : 0);
    m_inspector->setGraphicsEffect(m_fade);
    if (!collapse) {
        m_inspector->show();
        // Opens from zero width, so that showing the inspector does not flash it at an earlier
        // size.
        m_splitView->setSizes({m_splitView->width(), 0});
    }
    if (onCollapseStateChanged)
        onCollapseStateChanged(collapse);
    post(AppNotification::notebookChartFreeze);
    m_progress = 0;
    // The floor of 1 ms keeps the duration positive when motionDuration gives 0, so a shortened
    // slide still ends in finishTransition, which unfreezes the charts.
    m_transition->setDuration(std::max(1, InterfaceEnvironment::motionDuration(this, transitionMs, 0)));
    m_transition->start();
}

// Settles what the slide left temporary: the effect goes, the minimum width of 350 returns, and
// the inspector is hidden or given its exact width. The animation has already stopped here, so a
// sync scheduled below is not turned away by isAnimating.
void NotebookInnerSplitController::finishTransition()
{
    m_progress = 1;
    m_collapsed = m_collapsing;
    m_inspector->setGraphicsEffect(nullptr);
    m_inspector->setMinimumWidth(inspectorMinimumWidth);
    if (m_collapsed)
        m_inspector->hide();
    else
        applyInspectorWidth(m_lastExpandedWidth);
    m_splitView->setSidebarCollapsed(m_collapsed);
    post(AppNotification::notebookChartUnfreeze);
    // A change of the flag during the slide is applied now that it has ended.
    if (m_models->tabState().isRightSidebarVisible() == m_collapsed)
        m_flagLoop.schedule();
}

void NotebookInnerSplitController::applyInspectorWidth(double width)
{
    if (m_splitView->count() < 2)
        return;
    const int clamped = int(clampInspectorWidth(width));
    // Leaves room for the handle, which the steps of the slide do not count: 1000 wide with a
    // handle of 1 and an inspector of 400 gives the main pane 599.
    m_splitView->setSizes({std::max(0, m_splitView->width() - m_splitView->handleWidth() - clamped), clamped});
}

void NotebookInnerSplitController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the main pane at the full width while collapsed; during a slide the next step sets the
    // sizes anyway.
    if (m_collapsed && !isAnimating())
        m_splitView->setSizes({m_splitView->width(), 0});
}

void NotebookInnerSplitController::post(const QString &name)
{
    // Names the window as the notification's object so that observers can tell windows apart;
    // without a window other than this widget the key is left out.
    QVariantMap info;
    if (QWidget *window = WindowReader::windowOf(this); window && window != this)
        info.insert(AppNotification::Key::object, QVariant::fromValue<QObject *>(window));
    m_environment.notifications->post(name, info);
}

// Needs environment.notifications to be set, as it is dereferenced here. The main pane is made
// without a parent; the splitter takes it over when the inner split adds it.
NotebookContentController::NotebookContentController(NotebookTabModels *models,
                                                     const ApplicationEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_contentContainer(new QWidget(this))
{
    setObjectName(QStringLiteral("NotebookContentController"));
    m_mainPane = new NotebookMainPaneController(models, *environment.notifications);
    m_agentController = new NotebookAgentController(*models, {}, this);
    m_inspectorPane = m_agentController->view();
    m_innerSplit = new NotebookInnerSplitController(m_mainPane, m_inspectorPane, models, environment,
                                                    m_contentContainer);
    auto *containerLayout = new QVBoxLayout(m_contentContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_innerSplit);
    QPointer<NotebookContentController> self(this);
    // The corner radius changes once, as the slide starts, while the insets follow it step by
    // step.
    m_innerSplit->onCollapseStateChanged = [self](bool collapsing) {
        if (self)
            self->m_mainPane->setCornerRadius(collapsing ? 16 : 10, true);
    };
    m_innerSplit->onTransitionStep = [self](double shown) {
        if (self)
            self->applyInsets(shown);
    };
}

// Blends the two sets of insets and places the container by hand. Trailing and bottom are offsets
// added to the far edges, so negative ones pull them in: a pane 1000 by 800 gives x -4, y 40, 1002
// by 758 when hidden, and x 2, y 46, 990 by 746 when shown.
void NotebookContentController::applyInsets(double shown)
{
    m_shown = shown;
    m_insets = {mix(hiddenInsets.top, shownInsets.top, shown), mix(hiddenInsets.leading, shownInsets.leading, shown),
                mix(hiddenInsets.trailing, shownInsets.trailing, shown), mix(hiddenInsets.bottom, shownInsets.bottom, shown)};
    const QRectF frame(m_insets.leading, m_insets.top, width() - m_insets.leading + m_insets.trailing,
                       height() - m_insets.top + m_insets.bottom);
    m_contentContainer->setGeometry(frame.toRect());
}

void NotebookContentController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The container is in no layout, so a resize has to place it again at the current degree of
    // opening.
    applyInsets(m_shown);
}
