#pragma once

#include "model/canvas/CanvasDocument.h"

#include <nlohmann/json.hpp>

#include <optional>

// Where the user put the cards of one diagram: an object mapping each table name to {"x", "y"},
// kept in the settings under a key of its own per connection, database and schema.
class CanvasSavedLayout {
public:
    // "erdLayout_" + the connection's keychain id + "_" + the database + "_" + the schema or
    // "all". Database and schema are percent-encoded ("_" too, and a schema named "all"), so no
    // two pairs share a key.
    static QString key(const QString &keychainId, const std::optional<QString> &database,
                       const std::optional<QString> &schema);

    // Puts saved positions back. When some but not all cards were restored, cards whose table
    // has no saved entry are stepped from (120, 120) by 40 in document order. A value of
    // another shape changes nothing.
    static void apply(CanvasDocument &document, const nlohmann::ordered_json &saved);
    // One member per card in document order; a later card of the same table name wins.
    static nlohmann::ordered_json encode(const CanvasDocument &document);
};
