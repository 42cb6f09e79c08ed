#pragma once

#include "model/DatabaseType.h"

#include <QString>

#include <optional>

// Secrets removed from a statement before it is sealed into the history.
struct RedactedStatement {
    QString text;
    bool wasSanitized = false;
};

// The engine's own reading of quotes tells a password clause's value from a name, a string or a
// comment that only holds the word. Its cost grows with the text's length alone.
RedactedStatement redactStatement(const QString &statement, DatabaseType databaseType);
// The table a statement names after FROM, INTO, UPDATE or TABLE (else after JOIN); none otherwise.
std::optional<QString> tableNameInStatement(const QString &statement);
