#pragma once

#include "ui/schema/SchemaFieldType.h"

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class SchemaModificationTracker;

// The editor of a type cell: the engine's types (Options role), the shown type between
// separators when it is not offered, and "Manual input...". Only a choice is written back.
class SchemaTypeComboBox : public QComboBox {
    Q_OBJECT
public:
    static inline const QString manualInputTitle = QStringLiteral("Manual input...");

    SchemaTypeComboBox(SchemaCellKind kind, const QModelIndex &index, QWidget *parent);

    QModelIndex cellIndex() const { return m_index; }
    // Fills the menu once per edit and selects the shown type.
    void populate(const QStringList &options, const QString &shownType);
    bool isPopulated() const { return m_populated; }
    const std::optional<QString> &chosenType() const { return m_chosenType; }
    void setChosenType(const QString &type) { m_chosenType = type; }
    void hidePopup() override;

signals:
    void popupClosed();

private:
    SchemaCellKind m_kind;
    QPersistentModelIndex m_index;
    bool m_populated = false;
    std::optional<QString> m_chosenType;
};

// The Type cell of the columns grid: the shown type drawn in the cell; editing opens the type
// menu at once, and a choice is recorded at once. "Manual input..." opens a small popup with a
// text field ("Data Type:"); Return there records the trimmed text, a blank one nothing.
class SchemaDropdownCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SchemaDropdownCellDelegate(SchemaModificationTracker *tracker, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Opens the manual input popup for the cell under anchor (the editor or the view).
    void showManualInput(QWidget *anchor, const QModelIndex &index) const;

protected:
    SchemaDropdownCellDelegate(SchemaCellKind kind, SchemaModificationTracker *tracker, QObject *parent);

private:
    void choose(SchemaTypeComboBox *editor, int item);

    SchemaCellKind m_kind;
};

// The Type cell of the indexes grid ("Index Type:" in the manual input popup).
class IndexDropdownCellDelegate : public SchemaDropdownCellDelegate {
    Q_OBJECT
public:
    explicit IndexDropdownCellDelegate(SchemaModificationTracker *tracker, QObject *parent = nullptr);
};
