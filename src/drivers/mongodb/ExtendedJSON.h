#pragma once

#include "model/CodingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <bson/bson.h>

#include <utility>
#include <optional>
#include <string>

// An owned libbson document (bson_t is over-aligned, so no unique_ptr).
class BsonDocument {
public:
    BsonDocument() = default;
    explicit BsonDocument(bson_t *document) : m_document(document) { }
    BsonDocument(BsonDocument &&other) noexcept : m_document(std::exchange(other.m_document, nullptr)) { }
    BsonDocument &operator=(BsonDocument &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_document, nullptr));
        return *this;
    }
    BsonDocument(const BsonDocument &) = delete;
    BsonDocument &operator=(const BsonDocument &) = delete;
    ~BsonDocument() { reset(); }

    bson_t *get() const { return m_document; }
    explicit operator bool() const { return m_document != nullptr; }
    void reset(bson_t *document = nullptr)
    {
        if (m_document)
            bson_destroy(m_document);
        m_document = document;
    }

private:
    bson_t *m_document = nullptr;
};

inline BsonDocument makeBsonDocument() { return BsonDocument(bson_new()); }
// A copy of a document that belongs to someone else (a cursor, an iterator).
inline BsonDocument copyBsonDocument(const bson_t *document) { return BsonDocument(bson_copy(document)); }

// The one printer and the one parser of MongoDB Extended JSON text. What the printer writes,
// the parser reads back to the same BSON types and values.
struct ExtendedJSON {
    // Indented text of a document or an array (arrays print without their keys).
    static QString formatDocument(const bson_t *document, bool isArray = false,
                                  const std::optional<QString> &key = std::nullopt, int level = 0,
                                  bool indentFirst = false, int indentWidth = 2);
    // One value that is not a document or an array; those give "unsupported_type".
    static QString formatValue(const bson_iter_t &value);

    // Throws DecodingError (data corrupted) whose description names the key path of a bad value.
    static BsonDocument parseDocument(const QString &text);
    static BsonDocument decodeDocument(const QByteArray &utf8);
};

// 2024-03-05T14:07:09Z: whole seconds, UTC.
QString formatISO8601UTC(const QDateTime &instant);

// Shortest text of a finite double that reads back as the same value; integral values keep ".0"
// (5.0), very small and very large magnitudes use an exponent (1e-05, 1e+16).
std::string shortestDoubleText(double value);
