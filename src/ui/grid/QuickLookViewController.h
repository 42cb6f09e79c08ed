#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSyntaxHighlighter;
class QuickLookHoverTrackingView;
class QuickLookPopoverController;
class QuickLookResizeHandleView;
class UserDefaults;

enum class ResizeHandlePlacement { topTrailing, bottomTrailing };

// A cell's value in a larger editor beside the cell: JSON shown pretty-printed and coloured,
// Cancel and Save, a grip that resizes it. The size is remembered by its popover controller while
// the application runs, and in the user defaults. A popup: a click elsewhere closes it, a grip
// drag never does.
class QuickLookViewController : public QFrame {
    Q_OBJECT
public:
    static inline const QString contentWidthKey = QStringLiteral("quickLookPopover.contentWidth");
    static inline const QString contentHeightKey = QStringLiteral("quickLookPopover.contentHeight");
    static constexpr qreal minimumWidth = 220;
    static constexpr qreal minimumHeight = 140;

    struct Callbacks {
        std::function<void()> onResizeStart;
        std::function<void(qreal, qreal)> onResize;
        std::function<void()> onResizeEnd;
        // False when the text could not be stored: the popover stays open with the reason shown.
        std::function<bool(const QString &)> onSave;
        std::function<void()> onDismiss;
    };

    // The value of the cell in column `column`. canSave false: the value is looked at only (bytes
    // shown as Base64 are never saved back). It opens with the controller's size and tells it the
    // sizes it takes.
    QuickLookViewController(const QString &column, const QString &text, Callbacks callbacks, bool canSave,
                            UserDefaults *defaults, QuickLookPopoverController &controller, QWidget *parent = nullptr);

    const QString &displayedInitialContent() const { return m_displayedInitialContent; }
    bool allowsSaveWithoutTextChanges() const { return m_allowsSaveWithoutTextChanges; }
    bool isSaveEnabled() const;
    QPlainTextEdit *textView() const { return m_textView; }
    QuickLookResizeHandleView *resizeHandle() const { return m_resizeHandle; }
    QSizeF contentSize() const { return m_contentSize; }
    std::optional<ResizeHandlePlacement> lockedResizeHandlePlacement() const { return m_lockedPlacement; }

    QPointer<QWidget> positioningView;
    QRect positioningRect;

    // Opens it at the anchor: below when it fits, else above.
    void present();
    void applyContentSize(qreal width, qreal height);
    QSizeF clampedSize(qreal width, qreal height) const;
    void lockResizeHandlePlacementIfNeeded();
    void save();
    void cancel();
    void showMessage(const QString &message);


protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySyntaxHighlighting();
    void textDidChange();
    void updateResizeHandleVisibility();
    QRect anchorOnScreen() const;
    QRect visibleScreenFrame() const;
    qreal availableContentHeight() const;

    Callbacks m_callbacks;
    UserDefaults *m_defaults;
    QPointer<QuickLookPopoverController> m_controller;
    QString m_displayedInitialContent;
    bool m_allowsSaveWithoutTextChanges = false;
    bool m_canSave = true;
    QSizeF m_contentSize;
    std::optional<ResizeHandlePlacement> m_lockedPlacement;
    QuickLookHoverTrackingView *m_editorContainer = nullptr;
    QPlainTextEdit *m_textView = nullptr;
    QSyntaxHighlighter *m_highlighter = nullptr;
    QuickLookResizeHandleView *m_resizeHandle = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_message = nullptr;
    bool m_isEditorHovered = false;
    bool m_isResizeHandleHovered = false;
    bool m_isHighlighting = false;
};

// The one Quick Look on screen of an interface environment, and the size the next one opens with
// while the application runs.
class QuickLookPopoverController : public QObject {
public:
    QPointer<QuickLookViewController> popover;
    std::optional<QSizeF> rememberedSize;

    void close();
    // The remembered size, else the one stored in the defaults when it is large enough, else 450 x 150.
    QSizeF initialSize(UserDefaults *defaults) const;
};
