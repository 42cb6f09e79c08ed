#pragma once

#include "ui/schema/SchemaFieldType.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class NotificationCenter;
class SchemaModificationTracker;
class SchemaEditableCellDelegate;

// The editor of a schema text cell: the text it started from and the cell it edits.
class SchemaEditableTextField : public QLineEdit {
    Q_OBJECT
public:
    SchemaEditableTextField(SchemaCellKind kind, const QModelIndex &index, QWidget *parent);

    SchemaCellKind kind() const { return m_kind; }
    QModelIndex cellIndex() const { return m_index; }
    SchemaEditableCellDelegate *owner() const { return m_owner; }
    void setOwner(SchemaEditableCellDelegate *owner) { m_owner = owner; }
    QString originalValue() const { return m_originalValue; }
    // The text the edit started from, and how the cell looked then; called once per edit.
    void start(const QString &text, bool startsModified, bool isNew);
    bool isStarted() const { return m_started; }
    bool differsFromOriginal() const;

private:
    void updateBackground();

    SchemaCellKind m_kind;
    QPersistentModelIndex m_index;
    QPointer<SchemaEditableCellDelegate> m_owner;
    bool m_started = false;
    QString m_originalValue;
    bool m_startsModified = false;
    bool m_isNew = false;
};

// The text cells of the columns grid (Name, Default). Return commits and ends editing;
// Tab and Shift-Tab commit and move to the neighbouring text cell of the same row (editing stays
// open at the grid's edge); Escape restores the text and never commits; Ctrl+Z undoes the
// editor's text, or else the tracker's newest modification. Only one schema text cell edits at a
// time across every grid; leaving edit mode posts "SchemaCellEditingCompleted".
class SchemaEditableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString editingCompletedNotification = QStringLiteral("SchemaCellEditingCompleted");

    explicit SchemaEditableCellDelegate(SchemaModificationTracker *tracker, NotificationCenter &notifications,
                                        QObject *parent = nullptr);

    // The schema text cell in edit mode, in any grid; none while none is.
    static SchemaEditableTextField *currentEditingCell();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    SchemaEditableCellDelegate(SchemaCellKind kind, SchemaModificationTracker *tracker,
                               NotificationCenter &notifications, QObject *parent);
    bool eventFilter(QObject *object, QEvent *event) override;

    static SchemaEditableTextField *currentEditingCell(SchemaCellKind kind);

private:
    void moveToNeighbour(SchemaEditableTextField *editor, bool previous);
    void endWithoutCommit(SchemaEditableTextField *editor);

    SchemaCellKind m_kind;
    QPointer<SchemaModificationTracker> m_tracker;
    NotificationCenter &m_notifications;
};

// The text cells of the indexes grid (Name, Columns, Condition, Include, Comment); posts
// "IndexCellEditingCompleted" and keeps its own editing cell.
class IndexEditableCellDelegate : public SchemaEditableCellDelegate {
    Q_OBJECT
public:
    static inline const QString editingCompletedNotification = QStringLiteral("IndexCellEditingCompleted");

    explicit IndexEditableCellDelegate(SchemaModificationTracker *tracker, NotificationCenter &notifications,
                                       QObject *parent = nullptr);

    static SchemaEditableTextField *currentEditingCell();
};
