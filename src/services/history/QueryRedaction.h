#pragma once

#include <QString>

#include <optional>

// Secrets removed from a statement before it is sealed into the history.
struct RedactedStatement {
    QString text;
    bool wasSanitized = false;
};

RedactedStatement redactStatement(const QString &statement);
// The table a statement names after FROM, INTO, UPDATE or TABLE (else after JOIN); none otherwise.
std::optional<QString> tableNameInStatement(const QString &statement);
