/*
 * Declares the pane that puts a notebook tab together and owns the choice of what it shows. The
 * constructor builds the child controllers around one shared set of models, after which signals
 * from those models drive visibility and the save failure bar, and resizes drive the layout. From
 * outside, the corner radius is the one thing set directly; the getters give access to the parts.
 */
#pragma once

#include "platform/CoalescedCall.h"

#include <QWidget>

class DashboardGridController;
class NotebookTabModels;
class NotebookEmptyStateController;
class NotebookHeaderViewController;
class NotebookBlocksController;
class NotebookToolbarController;
class NotificationCenter;
class QLabel;
class QVariantAnimation;

// The rounded card of a notebook tab: the document (its blocks, or the prompt while it has none)
// or the dashboard, by the tab state's view mode, under the floating toolbar. A failed save
// shows as a bar over the card with the store's reason.
class NotebookMainPaneController : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal restingCornerRadius = 16;

    NotebookMainPaneController(NotebookTabModels *models, NotificationCenter &notifications,
                               QWidget *parent = nullptr);

    QWidget *mainContentView() const { return m_mainContentView; }
    QWidget *notebookContainer() const { return m_notebookContainer; }
    QWidget *dashboardContainer() const { return m_dashboardContainer; }
    NotebookToolbarController *toolbarController() const { return m_toolbarController; }
    NotebookHeaderViewController *headerController() const { return m_headerController; }
    NotebookHeaderViewController *dashboardHeaderController() const { return m_dashboardHeaderController; }
    NotebookEmptyStateController *emptyStateController() const { return m_emptyStateController; }
    NotebookBlocksController *blocksController() const { return m_blocksController; }
    DashboardGridController *dashboardController() const { return m_dashboardController; }
    QLabel *saveFailureBar() const { return m_saveFailureBar; }
    qreal cornerRadius() const;
    // Ends any animation still running, then either applies the radius at once or moves to it from
    // the current one. While it moves, cornerRadius() returns the value in between and not the
    // target.
    void setCornerRadius(qreal radius, bool animated);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateVisibility();
    void updateContentInsets();
    void updateSaveFailure();
    void layoutCard();

    // Read by callbacks and scheduled updates long after construction, so the models must outlive
    // this pane.
    NotebookTabModels *m_models;
    // Created as the rounded card class private to the source file and cast back to it there, so
    // it must never point to another kind of widget.
    QWidget *m_mainContentView;
    QWidget *m_notebookContainer;
    QWidget *m_dashboardContainer;
    NotebookToolbarController *m_toolbarController;
    NotebookHeaderViewController *m_headerController;
    NotebookHeaderViewController *m_dashboardHeaderController;
    NotebookEmptyStateController *m_emptyStateController;
    NotebookBlocksController *m_blocksController;
    DashboardGridController *m_dashboardController;
    QLabel *m_saveFailureBar;
    QVariantAnimation *m_radiusAnimation;
    CoalescedCall m_visibilityLoop;
};
