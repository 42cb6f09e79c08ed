#pragma once

#include <QString>

// The system prompts of the PostgreSQL driver's AI features.
namespace PostgreSQLPrompts {

// The current instant as 2025-03-04T09:15:30Z.
QString dateText();
// tableList: one "- name (type)" line per entry, joined by line breaks.
QString quickAction(const QString &tableList, const QString &date);
// schemaDescription: the table's description lines.
QString naturalLanguage(const QString &schemaDescription, const QString &date);

} // namespace PostgreSQLPrompts
