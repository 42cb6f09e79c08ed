#pragma once

#include <QString>

#include <optional>

// Checks a MongoDB connection string with the MongoDB client's own parser, without connecting.
// None when the client accepts it; otherwise the text to show.
std::optional<QString> mongoDBConnectionStringError(const QString &text);
