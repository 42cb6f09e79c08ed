#pragma once

#include "model/QueryResult.h"
#include "ui/documents/DocumentAction.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class ConnectionInstance;
class DatabaseTab;
class DocumentEditView;
class HoverActionButtons;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

// The card of one document of a loaded page: its key/value tree, or its Extended JSON in an editor
// while it is marked for update, with hover buttons to edit, copy, delete, save and cancel. The
// document is the page's row at the card's index; a save replaces that row, a deletion reloads the
// list. The card runs one save or deletion at a time.
class DocumentRowView : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;

    static constexpr qreal fillRadius = 8;
    static constexpr qreal borderRadius = 10;
    static constexpr int contentPadding = 12;
    static constexpr int copyFeedbackMilliseconds = 1500;

    // page: the list's page, shared with it (a save replaces the row there). tab: whose collection
    // the document belongs to.
    DocumentRowView(std::shared_ptr<QueryResult> page, qint64 index, ConnectionInstance *instance, DatabaseTab *tab,
                    Refresh onRefresh, NotificationCenter &notifications, QWidget *parent = nullptr);
    ~DocumentRowView() override;

    qint64 index() const { return m_index; }
    std::optional<DocumentAction> pendingAction() const { return m_pendingAction; }
    // The JSON text of the displayed document ("{}" when the row carries none).
    QString formattedJSON() const;
    QString editingJSON() const { return m_editingJSON; }
    void setEditingJSON(const QString &text);
    // A save or deletion is running; the card starts nothing else meanwhile.
    bool isBusy() const { return m_busy; }
    bool showsCopyFeedback() const { return m_showCopyFeedback; }
    bool showsActionButtons() const { return m_showActionButton; }
    QString errorMessage() const { return m_errorMessage; }

    void markPendingAction(DocumentAction action);
    void cancelPendingAction();
    void copyToClipboard();
    // Saves the pending edit or deletion; the returned task ends with it.
    QCoro::Task<void> commitPendingAction();

    QWidget *treeView() const { return m_tree; }
    DocumentEditView *editView() const { return m_editor; }
    HoverActionButtons *hoverButtons() const { return m_buttons; }

    // The height of the card's body; the widget is HoverActionButtons::bottomOverhang taller.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void pendingActionChanged();
    void busyChanged();
    // An error alert was shown with this message.
    void errorShown(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void togglePendingAction(DocumentAction action);
    void showContent();
    void updateButtons(bool animated = true);
    // The card without the room below it that the hover bar reaches into.
    QRect bodyRect() const;
    QueryRowCells displayedDocument() const;
    void placeButtons();
    void setBusy(bool busy);
    void showError(const QString &message);
    QCoro::Task<void> saveEditedDocument();
    QCoro::Task<void> deleteMarkedDocument();
    // The collection of the card's tab; throws "No collection selected" when the tab is gone.
    QString collectionName() const;
    // The row's real _id; throws MongoError invalidData when the row has none.
    DatabaseRecordID recordID() const;

    std::shared_ptr<QueryResult> m_page;
    qint64 m_index;
    QPointer<ConnectionInstance> m_instance;
    QPointer<DatabaseTab> m_tab;
    Refresh m_onRefresh;
    // The "_id" cell as the page first held it: every write addresses this value.
    std::optional<QueryRowInfo> m_idCell;

    bool m_isCardHovered = false;
    bool m_showActionButton = false;
    std::optional<DocumentAction> m_pendingAction;
    // The action before the latest change, whose colours the change animates from.
    std::optional<DocumentAction> m_previousAction;
    QVariantAnimation *m_colourChange = nullptr;
    bool m_showCopyFeedback = false;
    QTimer *m_copyFeedbackTimer = nullptr;
    QString m_editingJSON;
    QString m_errorMessage;
    bool m_busy = false;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_tree = nullptr;
    DocumentEditView *m_editor = nullptr;
    HoverActionButtons *m_buttons = nullptr;
};
