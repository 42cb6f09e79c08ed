#pragma once

// Helpers for reading and writing the coded (JSON) forms of the model; errors are DecodingError.

#include "model/CodingError.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace json_coding {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text) { return text.toStdString(); }
inline QString toQString(const std::string &text) { return QString::fromStdString(text); }

// A readable name of a JSON value's kind, for error sentences.
QString kindName(const Json &json);

[[noreturn]] void throwTypeMismatch(const QString &expected, const Json &found, const QStringList &path);
[[noreturn]] void throwKeyNotFound(const QString &key, const QStringList &path);
[[noreturn]] void throwDataCorrupted(const QString &description, const QStringList &path);

// The JSON text of the bytes; throws DecodingError (data corrupted, "The data couldn't be read
// because it isn't in the correct format.") when they are no JSON, a number too large to hold
// included.
Json parseDocument(const QByteArray &bytes);

// Requires a JSON object.
const Json &requireObject(const Json &json, const QStringList &path);
// Requires key in object (a JSON null counts as present but fails the typed readers).
const Json &requireKey(const Json &object, const QString &key, const QStringList &path);

QString decodeString(const Json &json, const QStringList &path);
bool decodeBool(const Json &json, const QStringList &path);
qint64 decodeInt64(const Json &json, const QStringList &path);
double decodeDouble(const Json &json, const QStringList &path);

// Absent key or JSON null: none.
std::optional<QString> decodeOptionalString(const Json &object, const QString &key, const QStringList &path);

inline QStringList appended(QStringList path, const QString &key)
{
    path.append(key);
    return path;
}

} // namespace json_coding
