#pragma once

#include <QWidget>

#include <functional>

class HoverableMenuItem;

// The block menu: add above or below, move up or down, duplicate, dashboard visibility and delete,
// as a popup column of rows. It knows nothing of notebooks; the owner's callbacks do the work and
// close it. Arrow keys walk the rows, Return runs one, Escape closes.
class BlockMenuPopover : public QWidget {
    Q_OBJECT
public:
    struct Commands {
        bool canMoveUp = false;
        bool canMoveDown = false;
        std::function<void()> onAddAbove;
        std::function<void()> onAddBelow;
        std::function<void()> onMoveUp;
        std::function<void()> onMoveDown;
        std::function<void()> onDuplicate;
        bool isHiddenInDashboard = false;
        std::function<void()> onToggleDashboardVisibility;
        std::function<void()> onDelete;
    };

    static constexpr int menuWidth = 180;
    static constexpr int shadowMargin = 6;

    explicit BlockMenuPopover(Commands commands, QWidget *parent = nullptr);

    // The rows, top to bottom, without the separators.
    QList<HoverableMenuItem *> rows() const { return m_rows; }
    // Opens below the anchor, right-aligned to it, and focuses the first row.
    void popUp(QWidget *anchor);

    // Called once when the popup closes, whatever closed it.
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QList<HoverableMenuItem *> m_rows;
};
