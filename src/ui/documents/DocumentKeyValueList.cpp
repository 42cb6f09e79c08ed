#include "ui/documents/DocumentKeyValueList.h"

#include "ui/documents/FormattedPrimitive.h"
#include "ui/documents/KeyValueRow.h"
#include "ui/documents/RecursiveKeyValueRow.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString formattedDocumentKey = QStringLiteral("__formattedDocument");
constexpr int lineSpacing = 4;

bool hasSurrogates(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// Ascending Unicode code points: "A" < "_id" < "a". UTF-16 order differs from it only where
// characters beyond the basic plane meet those above U+D7FF.
bool codePointLess(const QString &a, const QString &b)
{
    if (!hasSurrogates(a) && !hasSurrogates(b))
        return a < b;
    return a.toUcs4() < b.toUcs4();
}

} // namespace

DocumentKeyValueList::DocumentKeyValueList(const QueryRowCells &document, QWidget *parent)
    : QWidget(parent), m_document(document), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(lineSpacing);
    build();
}

void DocumentKeyValueList::setDocument(const QueryRowCells &document)
{
    // The lines read display data of the old document: they go before it does.
    for (const auto &[key, line] : std::as_const(m_lines))
        delete line;
    m_lines.clear();
    m_document = document;
    build();
}

void DocumentKeyValueList::build()
{
    QList<qsizetype> order;
    order.reserve(m_document.size());
    for (qsizetype i = 0; i < m_document.size(); ++i) {
        if (m_document.keyAt(i) != formattedDocumentKey)
            order.append(i);
    }
    std::sort(order.begin(), order.end(),
              [this](qsizetype a, qsizetype b) { return codePointLess(m_document.keyAt(a), m_document.keyAt(b)); });
    for (qsizetype index : std::as_const(order)) {
        const QString &key = m_document.keyAt(index);
        const QueryRowInfo &cell = m_document.valueAt(index);
        const MongoFormattedFieldPayload *field = cell.metadata() ? cell.metadata()->fieldPayload() : nullptr;
        QWidget *line = field ? RecursiveKeyValueRow::make(*field, key, this)
                              : new KeyValueRow(key, FormattedPrimitive::fromCell(cell), this);
        m_layout->addWidget(line);
        line->show();
        m_lines.append({key, line});
    }
}

QStringList DocumentKeyValueList::lineKeys() const
{
    QStringList keys;
    for (const auto &[key, line] : m_lines)
        keys.append(key);
    return keys;
}

QWidget *DocumentKeyValueList::line(const QString &key) const
{
    for (const auto &[lineKey, line] : m_lines) {
        if (lineKey == key)
            return line;
    }
    return nullptr;
}
