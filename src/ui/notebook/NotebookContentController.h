#pragma once

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <functional>

struct ApplicationEnvironment;
class HoverDividerSplitView;
class NotebookAgentController;
class NotebookTabModels;
class NotebookMainPaneController;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// The notebook's main pane beside the agent inspector. The inspector opens and closes as the data
// controller's right-sidebar flag changes, in a 0.2 s ease-out slide and fade; the tab's charts
// are frozen for its window meanwhile. A drag never collapses it; its width is remembered within
// the tab.
class NotebookInnerSplitController : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentMinimumWidth = 300;
    static constexpr int inspectorMinimumWidth = 350;
    static constexpr int inspectorMaximumWidth = 600;
    static constexpr int transitionMs = 200;

    NotebookInnerSplitController(QWidget *content, QWidget *inspector, NotebookTabModels *models,
                                 const ApplicationEnvironment &environment, QWidget *parent = nullptr);

    HoverDividerSplitView *splitView() const { return m_splitView; }
    QWidget *inspector() const { return m_inspector; }
    bool isInspectorCollapsed() const { return m_collapsed; }
    bool isAnimating() const;
    double lastExpandedWidth() const { return m_lastExpandedWidth; }
    static double clampInspectorWidth(double width);
    // Progress of the running transition from 0 to 1 on the ease-out curve; 1 at rest.
    double transitionProgress() const { return m_progress; }

    // Called with true as the inspector starts collapsing, false as it starts expanding, then
    // with every step of the transition's eased progress towards that state.
    std::function<void(bool collapsing)> onCollapseStateChanged;
    std::function<void(double shown)> onTransitionStep;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncInspectorWithDataController();
    void setInspectorCollapsed(bool collapse);
    void finishTransition();
    void applyInspectorWidth(double width);
    void post(const QString &name);

    NotebookTabModels *m_models;
    const ApplicationEnvironment &m_environment;
    HoverDividerSplitView *m_splitView;
    QWidget *m_content;
    QWidget *m_inspector;
    QVariantAnimation *m_transition;
    QPointer<QGraphicsOpacityEffect> m_fade;
    bool m_collapsed = true;
    bool m_collapsing = false;
    double m_lastExpandedWidth = inspectorMinimumWidth;
    double m_startWidth = 0;
    double m_progress = 1;
    CoalescedCall m_flagLoop;
};

// The content pane of a notebook tab: a container inset from the window's edges holding the inner
// split; the insets and the card's corner radius follow the inspector's transitions.
class NotebookContentController : public QWidget {
    Q_OBJECT
public:
    struct Insets {
        double top, leading, trailing, bottom;
    };
    static constexpr Insets hiddenInsets{40, -4, -2, -2};
    static constexpr Insets shownInsets{46, 2, -8, -8};

    NotebookContentController(NotebookTabModels *models, const ApplicationEnvironment &environment,
                              QWidget *parent = nullptr);

    QWidget *contentContainer() const { return m_contentContainer; }
    NotebookInnerSplitController *innerSplitController() const { return m_innerSplit; }
    NotebookMainPaneController *mainPaneController() const { return m_mainPane; }
    NotebookAgentController *agentController() const { return m_agentController; }
    Insets currentInsets() const { return m_insets; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyInsets(double shown);

    QWidget *m_contentContainer;
    NotebookMainPaneController *m_mainPane;
    NotebookAgentController *m_agentController;
    QWidget *m_inspectorPane;
    NotebookInnerSplitController *m_innerSplit;
    Insets m_insets = hiddenInsets;
    // How far the inspector is open, from 0 to 1.
    double m_shown = 0;
};
