#pragma once

#include "model/QueryResult.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppViewModel;
class ObjectStore;
class QLabel;
class QTreeWidget;

// The right side panel of a connection window: the selected row's details. The table chat comes
// with the side panels' own work. A drag on its leading edge resizes it between 240 and 500.
class RightSidebarContainerViewController : public QWidget {
    Q_OBJECT
public:
    enum class Mode { rowDetail, chat };
    static constexpr double minimumWidth = 240;
    static constexpr double maximumWidth = 500;
    static constexpr int handleWidth = 6;

    explicit RightSidebarContainerViewController(QWidget *parent = nullptr);

    QObject *instance = nullptr;
    AppViewModel *appViewModel = nullptr;
    ObjectStore *modelContainer = nullptr;
    std::function<void(double)> onWidthChange;
    std::function<void()> onClose;
    // The selected tab's selected row, read on every refresh.
    std::function<std::optional<QueryRowMap>()> selectedRow;

    Mode mode() const { return m_mode; }
    void refreshContent();
    void tearDown();
    void close();
    // Resize by a drag of the handle: the new width is the old one minus the drag distance.
    void resizeByDrag(double dragDistance);
    int shownFieldCount() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode = Mode::rowDetail;
    QLabel *m_header = nullptr;
    QTreeWidget *m_fields = nullptr;
    std::optional<double> m_dragStartX;
    bool m_tornDown = false;
};
