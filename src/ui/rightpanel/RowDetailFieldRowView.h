#pragma once

#include "model/QueryRowInfo.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class SidebarValueTextView;

// One column of the row detail panel: its name and type on one line, and below them the value in
// a rounded box. An editing row has a NULL switch beside the type; a read-only one lets the value
// be selected and copied. Rows are rebuilt to switch modes; a read-only row can show the same
// column of another row.
class RowDetailFieldRowView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &)> onTextChange;
        std::function<void(bool)> onNullChange;
    };

    // isNull is the NULL switch's starting state (editing rows only); editable is false for values
    // that cannot be typed (bytes), which stay read-only also while editing.
    RowDetailFieldRowView(const QString &columnName, const QueryRowInfo &cell, const QString &text, bool isEditing,
                          bool isNull, bool editable, Callbacks callbacks, QWidget *parent = nullptr);

    // The same column of another row, in place (read-only rows), its text made by textOf unless
    // the cell holds the very list or document shown now (shared, not an equal copy), whose text,
    // long to make for a large document, is the one shown.
    void showCell(const QueryRowInfo &cell, const std::function<QString(const QueryRowInfo &)> &textOf);

    bool isEditing() const { return m_isEditing; }
    QString columnName() const { return m_columnName; }
    SidebarValueTextView *valueView() const { return m_valueView; }
    QLabel *typeLabel() const { return m_typeLabel; }
    QCheckBox *nullToggle() const { return m_nullToggle; }
    QWidget *valueContainer() const { return m_valueContainer; }
    // The value box's fill in an appearance.
    static QColor valueContainerColor(bool isEditing, bool dark);

private:
    bool showsSameNestedValue(const QueryRowInfo &cell) const;
    // A shown NULL or empty text is described by the words a screen reader says for it, as its
    // text reads like a value.
    void describePlaceholder(const QueryRowInfo &cell);
    void applyColors();
    QString m_columnName;
    bool m_isEditing;
    bool m_valueIsNull;
    // Kept so that a shared value shown cannot go and another take its address.
    std::optional<DatabaseValue> m_value;
    QString m_text;
    QWidget *m_valueContainer = nullptr;
    SidebarValueTextView *m_valueView = nullptr;
    QCheckBox *m_nullToggle = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_typeLabel = nullptr;
};
