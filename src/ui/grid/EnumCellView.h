#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QPainter;
class QWidget;

// The cell of a column whose values come from a fixed list: painted like a borderless pop-up
// (the chosen entry and a chevron); a click or Return opens a real combo box over the cell, and
// a choice becomes a pending change of the cell at once.
class EnumCellView {
public:
    static inline const QString nullTitle = QStringLiteral("(NULL)");

    int rowIndex = -1;
    QString columnName;
    QString dataType;
    bool isFieldEditable = true;
    QStringList enumValues;
    bool isNullable = true;
    bool isMarkedForDeletion = false;
    // The value before any pending change; none: SQL NULL.
    std::optional<QString> originalValue;
    bool isModified = false;
    bool showsBorders = false;

    // The entries in the pop-up's order: "(NULL)" first when nullable, then the values; a
    // shown value that is not in the list is inserted after "(NULL)".
    QStringList entries() const;
    const QString &selectedTitle() const { return m_selectedTitle; }
    // What a screen reader says for the cell: the value, or the words for a NULL or an empty value,
    // which no value reads like.
    QString spokenTitle() const;
    void selectValue(const std::optional<QString> &value);

    // The choice of an entry as the cell's new value: "(NULL)" is SQL NULL.
    static std::optional<QString> valueForTitle(const QString &title);

    void paint(QPainter &painter, const QRectF &rect, bool dark) const;
    // A combo box over the cell, listing the entries with the shown one current.
    QComboBox *makePopup(QWidget *parent, const QRect &cellRect) const;

private:
    std::optional<QString> m_selectedValue;
    QString m_selectedTitle;
    QString m_insertedTitle;
};
