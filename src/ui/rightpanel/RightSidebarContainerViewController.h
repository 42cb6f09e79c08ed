#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppViewModel;
class ConnectionInstance;
class IconButton;
class QLabel;
class RightSidebarResizeHandleView;
class RowDetailSidebarViewController;

// The right sidebar of a connection window's document area: a header over the panel shown and a
// drag handle on its leading edge that resizes it between 240 and 500. During a drag the width
// follows every move and is stored once, when the drag ends.
class RightSidebarContainerViewController : public QWidget {
    Q_OBJECT
public:
    enum class Mode { rowDetail };
    static constexpr double minimumWidth = 240;
    static constexpr double maximumWidth = 500;
    static constexpr int headerHeight = 36;

    RightSidebarContainerViewController(ConnectionInstance *instance, AppViewModel *appViewModel,
                                        std::function<void(double)> onWidthChange, std::function<void()> onClose,
                                        QWidget *parent = nullptr);
    ~RightSidebarContainerViewController() override;

    // Called once by the owner right after making the container.
    void selectInitialMode();
    void switchMode(Mode mode);
    Mode mode() const { return m_mode; }

    // A drag of the handle by distance (positive to the right): the sidebar is anchored to the
    // trailing edge, so moving left widens it.
    void handleResizeDrag(double distance);
    void finishResizeDrag();
    // The width shown: the dragged width while a drag runs, else the stored one.
    double currentWidth() const;

    RightSidebarResizeHandleView *dividerView() const { return m_dividerView; }
    RowDetailSidebarViewController *rowDetailController() const { return m_rowDetailController; }
    QWidget *activeChild() const { return m_activeChild; }
    QString headerTitle() const;
    IconButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateHeader();

    QPointer<ConnectionInstance> m_instance;
    AppViewModel *m_appViewModel;
    std::function<void(double)> m_onWidthChange;
    std::function<void()> m_onClose;
    Mode m_mode = Mode::rowDetail;
    RightSidebarResizeHandleView *m_dividerView = nullptr;
    QWidget *m_contentRegion = nullptr;
    QWidget *m_headerView = nullptr;
    QLabel *m_titleLabel = nullptr;
    IconButton *m_closeButton = nullptr;
    QWidget *m_childHost = nullptr;
    RowDetailSidebarViewController *m_rowDetailController = nullptr;
    QWidget *m_activeChild = nullptr;
    std::optional<double> m_draggedWidth;
};
