#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class BlockActionBar;
class BlockResizeHandle;
class DashboardDragHandle;
class NotebookBlock;
class QGraphicsOpacityEffect;
class QLineEdit;
class QPropertyAnimation;

// The card every notebook block sits in: a drag grip and an editable title above, the hover
// action bar at the top right, a rounded bordered container for the block's own content and a
// resize grip below (none for single-value tiles). It shows the grips and the bar while the pointer
// is over it or focus is inside it, and turns every gesture into a callback; it never writes the block.
class NotebookBaseItem : public QWidget {
    Q_OBJECT
public:
    explicit NotebookBaseItem(QWidget *parent = nullptr);
    ~NotebookBaseItem() override;

    std::function<void(NotebookBlock *, double)> onResize;
    // The grip's drag ended: the time to save the new height.
    std::function<void(NotebookBlock *)> onResizeEnded;
    std::function<void(QPointF)> onDragBegan;
    std::function<void(QPointF)> onDragMoved;
    std::function<void(QPointF)> onDragEnded;
    std::function<void()> onDragCancelled;
    std::function<void()> onRun;
    std::function<void(QWidget *)> onMenuTapped;
    std::function<void(QWidget *)> onConfigTapped;
    std::function<void(const QString &)> onTitleChanged;
    std::function<void()> onToggleDashboardVisibility;

    // Binds the item to a block: title, which buttons show, the grip.
    void configure(NotebookBlock *block);
    NotebookBlock *currentBlock() const;
    // The floor a resize stops at, by the block's kind.
    double minimumBlockHeight() const;

    QWidget *blockContainer() const { return m_blockContainer; }
    BlockActionBar *actionBar() const { return m_actionBar; }
    DashboardDragHandle *dragHandle() const { return m_dragHandle; }
    BlockResizeHandle *resizeHandle() const { return m_resizeHandle; }
    QLineEdit *titleField() const { return m_titleField; }
    // Shows the content widget inside the container, filling it.
    void setBlockContent(QWidget *content);

    bool isHovered() const { return m_hovered; }
    bool isMenuForceHovered = false;
    bool isConfigForceHovered = false;
    bool forceActionBarVisible = false;
    // Pushes the force flags into the bar and the buttons.
    void applyForcedHoverState();
    // Re-reads the pointer, for when the card moved under a still pointer (scrolling, relayout).
    void updateHoverState();
    // The target opacities of the hover chrome.
    double dragHandleOpacity() const { return m_handleOpacity; }
    double actionBarOpacity() const { return m_barOpacity; }
    double resizeHandleOpacity() const { return m_gripOpacity; }

    // Card chrome: the strip above the container and the grip below it.
    static constexpr int chromeAbove = 29;
    static constexpr int gripHeight = 12;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A live switch of appearance recolours the title.
    void changeEvent(QEvent *event) override;

private:
    QMetaObject::Connection m_focusConnection;
    void updateActionBarVisibility();
    void layoutChrome();
    void applyTitleColour();
    void resizeBy(double delta);
    bool isSingleValue() const;
    bool hasFocusInside() const;
    static void fade(QGraphicsOpacityEffect *effect, QPropertyAnimation *animation, double opacity, int durationMs);

    QPointer<NotebookBlock> m_currentBlock;
    DashboardDragHandle *m_dragHandle;
    QLineEdit *m_titleField;
    BlockActionBar *m_actionBar;
    QWidget *m_blockContainer;
    BlockResizeHandle *m_resizeHandle;
    QGraphicsOpacityEffect *m_handleEffect;
    QGraphicsOpacityEffect *m_barEffect;
    QGraphicsOpacityEffect *m_gripEffect;
    QPropertyAnimation *m_handleFade;
    QPropertyAnimation *m_barFade;
    QPropertyAnimation *m_gripFade;
    bool m_hovered = false;
    double m_handleOpacity = 0;
    double m_barOpacity = 0;
    double m_gripOpacity = 0;
};
