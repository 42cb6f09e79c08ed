#pragma once

#include "platform/CoalescedCall.h"
#include "ui/notebook/NotebookToolbarControls.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class NotebookTabModels;
class NotificationCenter;
class PrimaryActionButton;
class QAbstractButton;
class QLabel;
class QTimer;
class QVariantAnimation;
class SpinnerIndicator;

// The Notebook / Dashboard switch: a rounded track with a highlight that slides to the active side.
class NotebookSegmentControl : public QWidget {
    Q_OBJECT
public:
    explicit NotebookSegmentControl(QWidget *parent = nullptr);
    QAbstractButton *notebookButton() const { return m_notebook; }
    QAbstractButton *dashboardButton() const { return m_dashboard; }
    bool isDashboardActive() const { return m_dashboardActive; }
    void setDashboardActive(bool dashboard, bool animated);
    // The highlight's left edge now, as it slides.
    qreal highlightPosition() const { return m_highlightX; }
    bool isSliding() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal targetPosition() const;
    void applyTints();

    QAbstractButton *m_notebook;
    QAbstractButton *m_dashboard;
    QVariantAnimation *m_slide;
    bool m_dashboardActive = false;
    qreal m_highlightX = 2;
};

// How fresh a published dashboard's data is: a relative time, a warning once it is a day old or
// was never refreshed, a spinner while a refresh runs; a click opens "Refresh data now".
class RefreshStatusButton : public HoverFillButton {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The clock gives the current time (the system's unless a test passes its own).
    RefreshStatusButton(NotebookTabModels *models, Clock clock = {}, QWidget *parent = nullptr);
    ~RefreshStatusButton() override;

    QLabel *timeLabel() const { return m_timeLabel; }
    bool isWarningShown() const;
    bool isSpinnerShown() const;
    // The pending timed update, in milliseconds; none when nothing is scheduled.
    std::optional<int> nextUpdateMs() const;
    QWidget *popover() const { return m_popover; }
    void updateDisplay();
    void showPopover();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void activate();
    void relayout();

    NotebookTabModels *m_models;
    Clock m_clock;
    QLabel *m_warningIcon;
    SpinnerIndicator *m_spinner;
    QLabel *m_timeLabel;
    QTimer *m_refreshTimer;
    QPointer<QWidget> m_popover;
    CoalescedCall m_refreshingLoop;
};

// The popover of the refresh status: when the data was refreshed, and a button that refreshes it.
class RefreshPopoverController : public QWidget {
    Q_OBJECT
public:
    RefreshPopoverController(NotebookTabModels *models, const QDateTime &now, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    // Shown while the last refresh left blocks failing.
    QLabel *failuresLabel() const { return m_failures; }
    PrimaryActionButton *refreshButton() const { return m_refreshButton; }
    void updateButton(bool refreshing);

private:
    NotebookTabModels *m_models;
    QLabel *m_title;
    QLabel *m_failures;
    PrimaryActionButton *m_refreshButton;
};

// The 44-point strip over a notebook's card: the normal toolbar (Notebook / Dashboard, Run all,
// Publish, Chat, a compact title over scrolled content), the dashboard preview's and the published
// dashboard's. It keeps no state: it writes the tab's mode to the tab state and shows it back.
class NotebookToolbarController : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolbarHeight = 44;

    NotebookToolbarController(NotebookTabModels *models, NotificationCenter &notifications,
                              QWidget *parent = nullptr);

    QWidget *normalToolbar() const { return m_normalToolbar; }
    QWidget *previewToolbar() const { return m_previewToolbar; }
    QWidget *publishedToolbar() const { return m_publishedToolbar; }
    NotebookSegmentControl *segmentControl() const { return m_segment; }
    ToolbarButtonView *runAllButton() const { return m_runAllButton; }
    ToolbarButtonView *previewRunAllButton() const { return m_previewRunAllButton; }
    ToolbarButtonView *publishButton() const { return m_publishButton; }
    ToolbarButtonView *chatButton() const { return m_chatButton; }
    ToolbarButtonView *cancelButton() const { return m_cancelButton; }
    ToolbarPressButton *publishConfirmButton() const { return m_publishConfirmButton; }
    ToolbarButtonView *editButton() const { return m_editButton; }
    RefreshStatusButton *refreshStatusButton() const { return m_refreshStatusButton; }
    QWidget *scrolledTitleContainer() const { return m_scrolledTitleContainer; }
    QWidget *publishedScrolledTitleContainer() const { return m_publishedScrolledTitleContainer; }
    QLabel *scrolledTitleLabel() const { return m_scrolledTitleLabel; }
    QLabel *scrolledStatusLabel() const { return m_scrolledStatusLabel; }
    ToolbarBlurView *scrolledBackground() const { return m_scrolledBackground; }
    SpinnerIndicator *runAllSpinner() const { return m_runAllSpinner; }
    QLabel *runAllIcon() const { return m_runAllIcon; }

    // The actions of the controls.
    void selectNotebook();
    void selectDashboard();
    void publishTapped();
    void confirmPublishTapped();
    void cancelPublishTapped();
    void editTapped();
    void runAllTapped();
    void chatTapped();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildNormalToolbar();
    void buildPreviewToolbar();
    void buildPublishedToolbar();
    ToolbarButtonView *makeRunAllButton(QWidget *parent, SpinnerIndicator *&spinner, QLabel *&icon);
    ToolbarButtonView *makeTextButton(QWidget *parent, const QString &title, bool secondary);
    ToolbarButtonView *makeIconTitleButton(QWidget *parent, const QString &symbolName, const QString &title);
    QWidget *makeCompactTitle(QWidget *parent, QLabel *&title, QLabel *&status);
    void updateToolbarVisibility();
    void updateSegmentSelection(bool animated);
    void updateScrolledState();
    void updateScrolledTitle();
    void updateScrolledStatus();
    void updateRunAllSpinner();
    void appearanceChanged();
    void layoutToolbars();

    NotebookTabModels *m_models;
    QWidget *m_normalToolbar = nullptr;
    NotebookSegmentControl *m_segment = nullptr;
    ToolbarButtonView *m_runAllButton = nullptr;
    SpinnerIndicator *m_runAllSpinner = nullptr;
    QLabel *m_runAllIcon = nullptr;
    QWidget *m_runAllPublishGroup = nullptr;
    ToolbarButtonView *m_publishButton = nullptr;
    ToolbarButtonView *m_chatButton = nullptr;
    QLabel *m_scrolledTitleLabel = nullptr;
    QLabel *m_scrolledStatusLabel = nullptr;
    QWidget *m_scrolledTitleContainer = nullptr;
    ToolbarBlurView *m_scrolledBackground = nullptr;
    QWidget *m_previewToolbar = nullptr;
    QLabel *m_previewTitle = nullptr;
    ToolbarButtonView *m_previewRunAllButton = nullptr;
    SpinnerIndicator *m_previewRunAllSpinner = nullptr;
    QLabel *m_previewRunAllIcon = nullptr;
    QWidget *m_previewTrailingGroup = nullptr;
    ToolbarPressButton *m_publishConfirmButton = nullptr;
    ToolbarButtonView *m_cancelButton = nullptr;
    ToolbarBlurView *m_previewScrolledBackground = nullptr;
    QWidget *m_publishedToolbar = nullptr;
    QLabel *m_publishedTitle = nullptr;
    ToolbarButtonView *m_editButton = nullptr;
    RefreshStatusButton *m_refreshStatusButton = nullptr;
    QWidget *m_publishedTrailingGroup = nullptr;
    QWidget *m_publishedScrolledTitleContainer = nullptr;
    QLabel *m_publishedScrolledTitleLabel = nullptr;
    QLabel *m_publishedScrolledStatusLabel = nullptr;
    ToolbarBlurView *m_publishedScrolledBackground = nullptr;
    QList<QVariantAnimation *> m_fades;
    CoalescedCall m_modeLoop;
    CoalescedCall m_scrolledLoop;
    CoalescedCall m_titleLoop;
    CoalescedCall m_refreshingLoop;
};
