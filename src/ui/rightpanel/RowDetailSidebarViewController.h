#pragma once

#include "model/QueryResult.h"
#include "platform/CoalescedCall.h"
#include "ui/rightpanel/RowDetailValueFormatting.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionInstance;
class DatabaseTab;
class QLabel;
class RowDetailFieldRowView;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SidebarActionButton;

// The right sidebar's "Row Detail": the selected row of the selected tab field by field, and an
// "ACTIONS" section to edit and save it, delete it after a confirmation, or copy it as JSON. A
// save or delete names the row by its identity (DatabaseRecordID::forRow) read from the raw cells
// when the button is pressed; the driver then changes exactly that row or nothing.
class RowDetailSidebarViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int copiedResetMs = 1500;

    explicit RowDetailSidebarViewController(ConnectionInstance *instance, QWidget *parent = nullptr);
    ~RowDetailSidebarViewController() override;

    // Set by the container when it first shows the panel.
    bool hasLoadedInitialContent = false;
    // A rebuild is owed for when the panel is next shown.
    bool needsReloadOnAttach = false;
    // Rebuilds the fields and actions from the current selection.
    void reload(bool preserveScroll);

    // What the buttons do.
    void beginEditing();
    void cancelEditing();
    void saveChanges();
    void requestDelete();
    void cancelDelete();
    void confirmDelete();
    void copyRowAsJSON();
    void toggleActions();

    bool isEditing() const { return m_isEditing; }
    bool isSaving() const { return m_isSaving; }
    bool isDeleting() const { return m_isDeleting; }
    bool isConfirmingDelete() const { return m_isConfirmingDelete; }
    bool isCopied() const { return m_isCopied; }
    bool isActionsExpanded() const { return m_isActionsExpanded; }
    std::optional<QString> saveError() const { return m_saveError; }
    std::optional<QString> deleteError() const { return m_deleteError; }
    bool isShowingEmptyState() const;
    // The columns shown, in order.
    QStringList shownColumns() const;
    QList<SidebarActionButton *> actionButtons() const;
    // The edited state of a column while editing.
    std::optional<RowDetailValueFormatting::EditedField> editedField(const QString &column) const;
    void setEditedText(const QString &column, const QString &text);
    void setEditedNull(const QString &column, bool isNull);
    // The row's identity from the selection, or none.
    std::optional<DatabaseRecordID> recordIdentifier() const;

signals:
    // After every rebuild (tests and the benchmark wait for it).
    void reloaded();
    // A save or delete finished; the error shown, empty when it succeeded.
    void writeFinished(const QString &error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void observeSelection();
    void selectionChanged();
    void showSelection();
    void resetTransientState();
    void reloadIfVisible(bool preserveScroll);
    void rebuildActions();
    // Whether the field views shown are read-only ones of these columns, in this order.
    bool showsReadOnlyRowsOf(const QStringList &columns) const;
    void rebuildFields(DatabaseTab &tab, const QStringList &columns);
    QStringList orderedColumnNames() const;
    QStringList primaryKeyColumns(DatabaseTab *tab) const;
    // What the schema of the tab's table, where it has been read, tells of its columns: their
    // types, and those no edit may write (the engine computes or numbers them).
    struct ColumnFacts {
        QHash<QString, QString> types;
        QSet<QString> unwritable;

        RowDetailValueFormatting::FieldKind kind(const QueryRowInfo &cell, const QString &column) const;
        bool isEditable(const QString &column, RowDetailValueFormatting::FieldKind kind) const;
    };
    ColumnFacts columnFacts(DatabaseTab *tab) const;
    static QCoro::Task<void> runSave(QPointer<RowDetailSidebarViewController> self, QPointer<DatabaseTab> tab,
                                     DatabaseRecordID identity, QHash<QString, DatabaseValue> changes);
    static QCoro::Task<void> runDelete(QPointer<RowDetailSidebarViewController> self, QPointer<DatabaseTab> tab,
                                       DatabaseRecordID identity);
    void postTableRefresh(const QString &table);

    QPointer<ConnectionInstance> m_instance;
    QWidget *m_contentContainer = nullptr;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_fieldsStackView = nullptr;
    QVBoxLayout *m_fieldsLayout = nullptr;
    QList<RowDetailFieldRowView *> m_fieldRows;
    // What the action buttons shown were built from.
    struct ActionsState {
        bool isEditing, isSaving, isConfirmingDelete, isDeleting, isCopied, isActionsExpanded, rowsReadOnly;
        std::optional<QString> error;
        friend bool operator==(const ActionsState &, const ActionsState &) = default;
    };
    std::optional<ActionsState> m_shownActions;
    QWidget *m_actionsContainerView = nullptr;
    QWidget *m_emptyStateStackView = nullptr;
    QTimer *m_copiedResetTimer = nullptr;
    QList<QMetaObject::Connection> m_selectionConnections;
    // Selection changes of one main-loop turn give one update.
    CoalescedCall m_selectionPass{[this] { showSelection(); }};
    // The row the last save wrote, until the selection next changes.
    struct SavedRow {
        QPointer<DatabaseTab> tab;
        DatabaseRecordID identity;
    };
    std::optional<SavedRow> m_savedRow;

    bool m_isEditing = false;
    QHash<QString, RowDetailValueFormatting::EditedField> m_editedValues;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    bool m_isActionsExpanded = true;
    bool m_isCopied = false;
    bool m_isConfirmingDelete = false;
    bool m_isDeleting = false;
    std::optional<QString> m_deleteError;
};
