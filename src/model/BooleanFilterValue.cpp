#include "model/BooleanFilterValue.h"

#include "model/DatabaseError.h"
#include "model/SchemaTypes.h"

#include <QStringList>

#include <optional>

namespace boolean_filter {

namespace {

// The boolean a filter's value names. PostgreSQL's own spellings count on every engine, so a value
// its server read as a boolean before still reads so.
std::optional<bool> booleanOf(const QString &value)
{
    static const QStringList truths{"true", "t", "yes", "y", "on", "1"};
    static const QStringList falsehoods{"false", "f", "no", "n", "off", "0"};
    const QString text = value.trimmed().toLower();
    if (truths.contains(text))
        return true;
    if (falsehoods.contains(text))
        return false;
    return std::nullopt;
}

} // namespace

bool isBooleanColumn(const DatabaseSchemaInfo &column, DatabaseType engine)
{
    const QString type = column.dataType.trimmed().toLower();
    switch (engine) {
    // BOOL and BOOLEAN are TINYINT(1), as the column's full type names it.
    case DatabaseType::mysql:
        return column.formatType.trimmed().toLower().startsWith(QLatin1String("tinyint(1)")) || type == QLatin1String("bool")
            || type == QLatin1String("boolean");
    case DatabaseType::sqlite: return type.contains(QLatin1String("bool"));
    default: return type == QLatin1String("bool") || type == QLatin1String("boolean");
    }
}

QString literal(const QString &field, const QString &value, DatabaseType engine)
{
    const std::optional<bool> truth = booleanOf(value);
    // A text compared with a boolean would match as the engine converts it, on MySQL and SQLite
    // the other rows or none.
    if (!truth)
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("The filter on %1 cannot be applied: %1 holds booleans, so its value must be true or false "
                                           "(t or f, yes or no, on or off, 1 or 0), not \"%2\"")
                                .arg(field, value));
    // MySQL's TRUE and FALSE are 1 and 0; SQLite keeps its booleans as those numbers.
    if (engine == DatabaseType::sqlite)
        return *truth ? QStringLiteral("1") : QStringLiteral("0");
    return *truth ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace boolean_filter
