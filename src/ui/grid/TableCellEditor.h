#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class CustomTableView;
class QLineEdit;

enum class CellEditorMoveDirection { nextColumn = 0, previousColumn = 1, nextRow = 2, previousRow = 3 };

class TableCellEditor;

// The grid coordinator's side of the overlay editor.
class TableCellEditorOwner {
public:
    virtual ~TableCellEditorOwner() = default;
    struct Context {
        int row = 0;
        int column = 0;
        QString columnName;
        QString dataType;
        // The cell's value before any pending change; none: SQL NULL.
        std::optional<QString> originalValue;
        bool isReadOnly = false;
        // The text the field opened with: committing it unchanged records nothing.
        QString openedText;
    };
    virtual void cellEditorDidCommit(const Context &context, const QString &text) = 0;
    virtual void cellEditorDidCancel(const Context &context) = 0;
    virtual void cellEditorDidRequestMove(const Context &context, CellEditorMoveDirection direction) = 0;
};

// One single-line field laid over the edited cell inside the table view's viewport. An edit ends
// exactly once: Return, Tab, Shift+Tab and a focus change commit, Escape cancels; the focus change
// that the end itself causes is ignored.
class TableCellEditor : public QObject {
    Q_OBJECT
public:
    using Context = TableCellEditorOwner::Context;

    explicit TableCellEditor(TableCellEditorOwner *owner, QObject *parent = nullptr);
    ~TableCellEditor() override;

    QLineEdit *textField() const { return m_textField; }
    const std::optional<Context> &context() const { return m_context; }
    bool isEditing() const { return m_context.has_value(); }

    // Places the field over the cell with the text, focused, the caret at the end.
    void open(CustomTableView *tableView, const Context &context, const QRect &cellRect, const QString &text);
    void commit();
    void cancel();
    void commitAndMove(CellEditorMoveDirection direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();
    void insertTab();

    TableCellEditorOwner *m_owner;
    QPointer<QLineEdit> m_textField;
    // The same field as a plain object, compared without casting (the filter sees its destruction).
    QObject *m_textFieldObject = nullptr;
    QPointer<CustomTableView> m_tableView;
    std::optional<Context> m_context;
    bool m_isClosing = false;
};
