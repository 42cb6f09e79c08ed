#pragma once

#include "model/QueryResult.h"

#include <QWidget>

class QVBoxLayout;

// The read-only key/value tree of one document row: one line per field but
// "__formattedDocument", ordered by the names' code points, 4 points apart. Fields with display
// data show their formatted value (foldable when it has nested fields); plain cells such as
// "_id" show their value text in the colour of their data-type name.
class DocumentKeyValueList : public QWidget {
    Q_OBJECT
public:
    explicit DocumentKeyValueList(const QueryRowCells &document, QWidget *parent = nullptr);

    const QueryRowCells &document() const { return m_document; }
    // Shows another version of the document (after a save); every line starts folded.
    void setDocument(const QueryRowCells &document);

    // The keys of the top-level lines, in the order shown.
    QStringList lineKeys() const;
    // The top-level line of that key (a KeyValueRow or ExpandableValueView), or nullptr.
    QWidget *line(const QString &key) const;

private:
    void build();

    QueryRowCells m_document;
    QVBoxLayout *m_layout;
    QList<QPair<QString, QWidget *>> m_lines;
};
