/*
 * Holds the naming rules and per-database choices behind the create forms, as functions without
 * state. The three name validators trim the text, then test one rule after another and return the
 * message of the first that fails, so the order of the tests decides what the user reads. The
 * caller must trim the name as well before using it, because the validators do not hand back the
 * trimmed text. The remaining functions map a database type to a label, a refusal, a permission or
 * a set of options.
 */
#include "ui/tableactions/CreateFormValidation.h"

#include <QTextBoundaryFinder>

namespace CreateFormValidation {

namespace {

// The order decides which character a message names.
const QString tableForbiddenCharacters = QStringLiteral("\\/:*\"<>|?");
// The table characters plus space, apostrophe and semicolon.
const QString databaseForbiddenCharacters = QStringLiteral("\\/:*\"<>|? ';");

std::optional<QChar> firstForbiddenCharacter(const QString &text, const QString &forbidden)
{
    // The walk goes through the forbidden list, not the text: for "a?b/" the result is '/',
    // because it stands before '?' in the list.
    for (const QChar character : forbidden)
        if (text.contains(character))
            return character;
    return std::nullopt;
}

char32_t firstScalar(const QString &text)
{
    // A code point takes at most two UTF-16 units, so two are enough to hold the first one whole,
    // surrogate pair included. For "ab" both letters are converted and the first is used.
    const QList<uint> scalars = text.left(2).toUcs4();
    // Empty text gives zero, which is not a letter and so fails the callers' tests.
    return scalars.isEmpty() ? U'\0' : char32_t(scalars.front());
}

bool isAlphabetic(char32_t scalar)
{
    // Number_Letter adds characters such as the Roman numeral Ⅷ, which isLetter does not count.
    return QChar::isLetter(scalar) || QChar::category(scalar) == QChar::Number_Letter;
}

// Wider than letters and decimal digits: combining marks pass, and so does a superscript two,
// which is Number_Other. The underscore is punctuation, so the caller allows it separately.
bool isLetterMarkOrDigit(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList encodingChoices{QStringLiteral("UTF8"), QStringLiteral("LATIN1"), QStringLiteral("SQL_ASCII")};
const QStringList charsetChoices{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb3"), QStringLiteral("latin1"),
                                 QStringLiteral("ascii")};
const QStringList collationChoices{QStringLiteral("utf8mb4_unicode_ci"), QStringLiteral("utf8mb4_general_ci"),
                                   QStringLiteral("utf8mb4_bin")};
// Entries must be lower case, because validateSchemaName lowers the name before looking it up.
const QStringList reservedSchemaNames{QStringLiteral("pg_catalog"), QStringLiteral("information_schema"),
                                      QStringLiteral("pg_toast"), QStringLiteral("pg_temp")};

qsizetype userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and each step lands on the end of a cluster, so steps equal clusters.
    // An "e" followed by a combining accent counts as 1, and empty text as 0.
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

QString kindLabel(DatabaseType type)
{
    return type == DatabaseType::mongodb ? QStringLiteral("Collection") : QStringLiteral("Table");
}

// Tables and collections go through the same rules; kindLabel only changes the start of the
// message.
std::optional<QString> validateTableName(const QString &text, const QString &kindLabel)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return kindLabel + QStringLiteral(" name cannot be empty");
    // 64 clusters pass and 65 fail.
    if (userPerceivedLength(name) > 64)
        return kindLabel + QStringLiteral(" name cannot exceed 64 characters");
    // The comparison is case-sensitive and includes the period, so "system.users" is refused while
    // "systems" passes.
    if (name.startsWith(QStringLiteral("system.")))
        return kindLabel + QStringLiteral(" names cannot start with 'system.'");
    if (name.contains(QLatin1Char('$')))
        return kindLabel + QStringLiteral(" name cannot contain '$'");
    if (name.contains(QChar(u'\0')))
        return kindLabel + QStringLiteral(" name cannot contain null characters");
    if (name.startsWith(QLatin1Char('.')))
        return kindLabel + QStringLiteral(" name cannot start with a period");
    if (const auto character = firstForbiddenCharacter(name, tableForbiddenCharacters))
        return kindLabel + QStringLiteral(" name cannot contain '") + *character + QLatin1Char('\'');
    return std::nullopt;
}

std::optional<QString> databaseCreationRefusal(DatabaseType type)
{
    // With no default label, compilers that check enum switches can point out a type added later.
    // A value outside the listed ones falls through to the general refusal.
    switch (type) {
    case DatabaseType::postgres:
    case DatabaseType::supabase:
    case DatabaseType::mysql:
    case DatabaseType::mongodb:
        return std::nullopt;
    case DatabaseType::sqlite:
        return QStringLiteral("SQLite databases are file-based. Create a new .db file to create a new database.");
    case DatabaseType::convex:
        return QStringLiteral("Convex databases are managed through the Convex dashboard.");
    }
    return QStringLiteral("Database creation is not supported for this database type");
}

std::optional<QString> validateDatabaseName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Database name cannot be empty");
    if (userPerceivedLength(name) > 64)
        return QStringLiteral("Database name cannot exceed 64 characters");
    // The letter test below would refuse an underscore too; testing it first gives the more exact
    // message.
    if (name.startsWith(QLatin1Char('_')))
        return QStringLiteral("Database name cannot start with an underscore");
    // The name is not empty here, so there is a first character to judge. "1db" fails, "db1"
    // passes.
    if (!QChar::isLetter(firstScalar(name)))
        return QStringLiteral("Database name must start with a letter");
    // Blanks at the ends are already trimmed, so a space found here lies inside the name, as in
    // "my db".
    if (const auto character = firstForbiddenCharacter(name, databaseForbiddenCharacters))
        return QStringLiteral("Database name cannot contain '") + *character + QLatin1Char('\'');
    return std::nullopt;
}

DatabaseOptions databaseCreationOptions(DatabaseType type, const QString &encoding, const QString &charset,
                                        const QString &collation)
{
    // Fields not named keep their defaults. Supabase may create databases but gets default
    // options, as do the other types.
    if (type == DatabaseType::postgres)
        return {.encoding = encoding};
    if (type == DatabaseType::mysql)
        return {.charset = charset, .collation = collation};
    return {};
}

bool canCreateSchema(DatabaseType type)
{
    return type == DatabaseType::postgres || type == DatabaseType::supabase;
}

QString schemaCreationUnavailableMessage(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex:
        return QStringLiteral("Convex schemas are managed through the Convex dashboard.");
    case DatabaseType::mongodb:
        return QStringLiteral("MongoDB does not support schemas.");
    case DatabaseType::sqlite:
        return QStringLiteral("SQLite does not support schemas.");
    case DatabaseType::mysql:
        return QStringLiteral("MySQL uses databases instead of schemas. Create a new database to organize your tables.");
    // These types can create schemas, so callers test canCreateSchema first; asked anyway, they
    // get the general text.
    case DatabaseType::postgres:
    case DatabaseType::supabase:
        break;
    }
    return QStringLiteral("Schema creation is not supported for this database type");
}

std::optional<QString> validateSchemaName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Schema name cannot be empty");
    // The limit is one lower than for tables and databases: 63 clusters pass, 64 fail.
    if (userPerceivedLength(name) >= 64)
        return QStringLiteral("Schema name cannot exceed 63 characters");
    const char32_t first = firstScalar(name);
    if (!isAlphabetic(first) && first != U'_')
        return QStringLiteral("Schema name must start with a letter or underscore");
    // Going by code points judges a character outside the basic plane as a whole; as separate
    // UTF-16 units its surrogates would fail the category test.
    for (const uint scalar : name.toUcs4()) {
        if (!isLetterMarkOrDigit(scalar) && scalar != U'_')
            return QStringLiteral("Schema name can only contain letters, digits, and underscores");
    }
    // "PG_Catalog" is lowered to "pg_catalog" and refused, while the message shows the name as
    // typed.
    if (reservedSchemaNames.contains(name.toLower()))
        return QLatin1Char('\'') + name + QStringLiteral("' is a reserved schema name");
    return std::nullopt;
}

} // namespace CreateFormValidation
