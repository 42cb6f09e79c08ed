// The documents of a result, read field by field.
#include "drivers/convex/ConvexValue.h"

#include "convex-client/bindings/ConvexResultValue.h"

#include <algorithm>

// A document that is not a map becomes an empty map instead of being dropped, so indexes still
// match the given list.
ConvexVariantDocuments::ConvexVariantDocuments(const QVariantList &documents)
{
    m_documents.reserve(documents.size());
    for (const QVariant &document : documents)
        m_documents.append(document.toMap());
}

bool ConvexVariantDocuments::sameKeys(qsizetype first, qsizetype second) const
{
    const QVariantMap &a = m_documents.at(first), &b = m_documents.at(second);
    // QMap iterates in key order, so equal key sets line up pairwise. The sizes must be compared
    // first, because this form of std::equal does not check where the second range ends.
    return a.size() == b.size() && std::equal(a.keyBegin(), a.keyEnd(), b.keyBegin());
}

bool ConvexVariantDocuments::contains(qsizetype document, qsizetype column) const
{
    return m_documents.at(document).contains(m_columns.at(column));
}

// An absent field gives an invalid QVariant; contains tells whether the document has the key at
// all.
QVariant ConvexVariantDocuments::field(qsizetype document, qsizetype column) const
{
    return m_documents.at(document).value(m_columns.at(column));
}

// A document that is not an object gives an empty list.
QStringList ConvexResultDocuments::keys(qsizetype document) const
{
    QStringList keys;
    if (const convex::ConvexResultValue::Object *object = m_documents[size_t(document)]->objectValue())
        for (const auto &entry : *object)
            keys.append(QString::fromStdString(entry.first));
    return keys;
}

bool ConvexResultDocuments::sameKeys(qsizetype first, qsizetype second) const
{
    const convex::ConvexResultValue::Object *a = m_documents[size_t(first)]->objectValue();
    const convex::ConvexResultValue::Object *b = m_documents[size_t(second)]->objectValue();
    // Two documents that are not objects count as alike. An empty object and a non-object differ
    // here, although keys is empty for both.
    if (!a || !b)
        return !a && !b;
    return std::equal(a->cbegin(), a->cend(), b->cbegin(), b->cend(),
                      [](const auto &x, const auto &y) { return x.first == y.first; });
}

void ConvexResultDocuments::setColumns(const QStringList &names)
{
    m_columns.clear();
    for (const QString &name : names)
        m_columns.push_back(name.toStdString());
    // m_columns keeps the caller's order, while m_columnOrder lists its indexes sorted by name for
    // the walk in fieldsOf. The columns "name" and "_id" give the order 1, 0.
    m_columnOrder.resize(m_columns.size());
    std::iota(m_columnOrder.begin(), m_columnOrder.end(), size_t(0));
    std::sort(m_columnOrder.begin(), m_columnOrder.end(), [this](size_t a, size_t b) { return m_columns[a] < m_columns[b]; });
    // Drops the cached row. Its pointers sit at the old column positions, and fieldsOf would
    // otherwise return them for the same document.
    m_fieldsDocument = -1;
}

// Finds the fields of one document in a single pass and keeps them, so reading a row cell by cell
// searches once. The returned reference is to that one cached row; asking for another document
// overwrites it.
const std::vector<const convex::ConvexResultValue *> &ConvexResultDocuments::fieldsOf(qsizetype document) const
{
    if (document == m_fieldsDocument)
        return m_fields;
    m_fields.assign(m_columns.size(), nullptr);
    if (const convex::ConvexResultValue::Object *object = m_documents[size_t(document)]->objectValue()) {
        // Both in byte order: one walk, each entry compared with the columns up to its name.
        auto entry = object->cbegin();
        for (const size_t column : m_columnOrder) {
            const std::string &name = m_columns[column];
            int order = -1;
            // With the sorted columns "_id", "age", "name" and a document holding "_id" and
            // "name", the walk stops at "name" for "age", leaves that column null and then matches
            // "name". A matched entry is not stepped over, so a repeated column name finds it
            // again.
            while (entry != object->cend() && (order = entry->first.compare(name)) < 0)
                ++entry;
            // The remaining columns sort after the last entry, so they stay null.
            if (entry == object->cend())
                break;
            if (order == 0)
                m_fields[column] = &entry->second;
        }
    }
    m_fieldsDocument = document;
    return m_fields;
}

bool ConvexResultDocuments::contains(qsizetype document, qsizetype column) const
{
    return fieldsOf(document)[size_t(column)] != nullptr;
}

const convex::ConvexResultValue *ConvexResultDocuments::decodedField(qsizetype document, qsizetype column) const
{
    // Shared by all calls and alive until the program ends, so callers get a pointer they can read
    // even for an absent field.
    static const convex::ConvexResultValue absent;
    const convex::ConvexResultValue *value = fieldsOf(document)[size_t(column)];
    return value ? value : &absent;
}

QVariant ConvexResultDocuments::field(qsizetype document, qsizetype column) const
{
    const convex::ConvexResultValue *value = fieldsOf(document)[size_t(column)];
    return value ? value->anyValue() : QVariant();
}
