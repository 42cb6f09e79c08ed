#pragma once

#include "ui/documents/FormattedPrimitive.h"

#include <QWidget>

#include <vector>

class DocumentTreeTextPart;
class ExpandableHeader;
class QVBoxLayout;

// A foldable tree line (an embedded document or array): the header line (chevron, key, summary
// such as "Object" or "Array (3)") is one click target that folds and unfolds. The nested lines,
// one per nested field indented 16 points, are built on unfolding and dropped on folding, so
// inner lines start folded again each time.
class ExpandableValueView : public QWidget {
    Q_OBJECT
public:
    // nestedFields may be null; when given it must outlive the view (it is read on unfolding).
    ExpandableValueView(const FormattedPrimitive &formattedPrimitive, const QString &key,
                        const std::vector<MongoFormattedFieldPayload> *nestedFields, QWidget *parent = nullptr);

    const FormattedPrimitive &formattedPrimitive() const { return m_formattedPrimitive; }
    const QString &key() const { return m_key; }

    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!m_isExpanded); }

    bool isHoveredKey() const { return m_isHoveredKey; }
    bool isHoveredValue() const { return m_isHoveredValue; }

    ExpandableHeader *header() const { return m_header; }
    DocumentTreeTextPart *summaryPart() const { return m_summaryPart; }
    // The nested lines in order while unfolded; empty while folded.
    QList<QWidget *> nestedLines() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateGeometries();

    FormattedPrimitive m_formattedPrimitive;
    QString m_key;
    const std::vector<MongoFormattedFieldPayload> *m_nestedFields;
    bool m_isExpanded = false;
    bool m_isHoveredKey = false;
    bool m_isHoveredValue = false;
    QWidget *m_headerLine;
    ExpandableHeader *m_header;
    DocumentTreeTextPart *m_summaryPart;
    QWidget *m_nested = nullptr;
    QVBoxLayout *m_layout;
};
