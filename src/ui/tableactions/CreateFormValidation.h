#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseType.h"

#include <QString>
#include <QStringList>

#include <optional>

// The name rules of the create forms, kept apart from the widgets so they can be tested alone.
// Each validation returns the message to show, or nothing when the name passes.
namespace CreateFormValidation {

// Characters as the user sees them (grapheme clusters), not code units or code points.
qsizetype userPerceivedLength(const QString &text);

// "Collection" for MongoDB, "Table" for every other kind.
QString kindLabel(DatabaseType type);
std::optional<QString> validateTableName(const QString &text, const QString &kindLabel);

// The refusal shown instead of the form for kinds that cannot create databases here.
std::optional<QString> databaseCreationRefusal(DatabaseType type);
std::optional<QString> validateDatabaseName(const QString &text);
// What goes with the create: PostgreSQL sends its encoding, MySQL its character set and collation.
DatabaseOptions databaseCreationOptions(DatabaseType type, const QString &encoding, const QString &charset,
                                        const QString &collation);
extern const QStringList encodingChoices;
extern const QStringList charsetChoices;
extern const QStringList collationChoices;

bool canCreateSchema(DatabaseType type);
QString schemaCreationUnavailableMessage(DatabaseType type);
extern const QStringList reservedSchemaNames;
std::optional<QString> validateSchemaName(const QString &text);

} // namespace CreateFormValidation
