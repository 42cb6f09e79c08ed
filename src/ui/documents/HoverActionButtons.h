#pragma once

#include "ui/documents/DocumentAction.h"

#include <QWidget>

#include <functional>
#include <optional>

class IconButton;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QShortcut;

// The small bar over a document card's bottom trailing corner: mark for update (or, while a
// change waits, its confirm and cancel buttons), copy, and mark for deletion. It keeps no state
// of the document: the card sets what it shows and passes the callbacks that do the work. Its
// size follows the controls shown, so the card places it again when it resizes.
class HoverActionButtons : public QWidget {
    Q_OBJECT
public:
    explicit HoverActionButtons(QWidget *parent = nullptr);

    // Where the card puts the bar: this far in from its trailing edge, reaching this far below
    // its bottom edge.
    static constexpr int trailingInset = 16;
    static constexpr int bottomOverhang = 6;

    std::function<void()> onEdit;
    std::function<void()> onCopy;
    // Held for the card; no control here calls it.
    std::function<void()> onClone;
    std::function<void()> onDelete;
    std::function<void()> onSave;
    std::function<void()> onCancel;

    // Hidden, the bar keeps its place but is fully transparent (fades over 0.2 s when animated).
    // A new bar is shown.
    void setBarVisible(bool visible, bool animated = true);
    bool isBarVisible() const { return m_isVisible; }
    void setShowCopyFeedback(bool show);
    bool showCopyFeedback() const { return m_showCopyFeedback; }
    void setPendingAction(std::optional<DocumentAction> action);
    std::optional<DocumentAction> pendingAction() const { return m_pendingAction; }

    // The controls, for the card's layout and for tests. The pencil shows with no pending
    // action; "Save" or "Delete" (the confirm button), "Cancel" and the separator with one.
    IconButton *editButton() const { return m_editButton; }
    IconButton *confirmButton() const { return m_confirmButton; }
    IconButton *cancelButton() const { return m_cancelButton; }
    IconButton *copyButton() const { return m_copyButton; }
    IconButton *deleteButton() const { return m_deleteButton; }
    QWidget *separator() const { return m_separator; }
    QShortcut *saveShortcut() const { return m_saveShortcut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateControls();
    void call(const std::function<void()> &callback) const;

    bool m_isVisible = true;
    bool m_showCopyFeedback = false;
    std::optional<DocumentAction> m_pendingAction;
    IconButton *m_editButton;
    IconButton *m_confirmButton;
    IconButton *m_cancelButton;
    QWidget *m_separator;
    IconButton *m_copyButton;
    IconButton *m_deleteButton;
    QShortcut *m_saveShortcut;
    QGraphicsOpacityEffect *m_opacityEffect = nullptr;
    QPropertyAnimation *m_fade = nullptr;
};
