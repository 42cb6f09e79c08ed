// Schema changes of MySQLDriver: databases, tables, columns and indexes.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLSessionState.h"
#include "drivers/sql/ColumnDefinitionText.h"

#include <QRegularExpression>

namespace {

// Runs a schema change's statement: a refusal is told after what failed; a lost connection stays
// one, whose outcome says whether the change may have run.
void runChange(MySQLClientConnection &connection, const QString &statement, const QString &failed)
{
    // On success nothing is returned or logged here, so a caller's next line runs only when the
    // server accepted the change.
    try {
        connection.execute(statement);
    } catch (const ConnectionLostError &) {
        // Caught ahead of the handler below, which would turn it into a plain operationFailed and
        // lose what it says about the outcome.
        throw;
    } catch (const DatabaseError &error) {
        // The server's own error code is replaced by operationFailed, while its description
        // follows the caller's prefix and the statement travels with the error.
        throw DatabaseError(DatabaseError::Code::operationFailed, failed + error.description(), std::nullopt, std::nullopt,
                            std::nullopt, statement);
    }
}

} // namespace

void MySQLDriver::createDatabase(const QString &name, const DatabaseOptions &options)
{
    MySQLClientConnection &connection = requireConnection();
    QString sql = QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name);
    // An empty charset counts as unset, as does an empty collation below: the clause is left out
    // and the server picks its default.
    if (options.charset && !options.charset->isEmpty())
        sql += QStringLiteral(" CHARACTER SET ") + connection.literal(*options.charset);
    if (options.collation && !options.collation->isEmpty())
        sql += QStringLiteral(" COLLATE ") + connection.literal(*options.collation);
    runChange(connection, sql, QStringLiteral("Failed to create database: "));
}

void MySQLDriver::createTable(const QString &)
{
    throw DatabaseError(DatabaseError::Code::notImplemented,
                        QStringLiteral("Support for creating tables not yet implemented"));
}

void MySQLDriver::renameTable(const std::optional<QString> &, const QString &currentName, const QString &newName)
{
    MySQLClientConnection &connection = requireConnection();
    // Both names change meaning with the rename, so what is held under either is dropped, and this
    // happens even if the statement then fails.
    forgetTableSchema(currentName);
    forgetTableSchema(newName);
    // The table may be a view.
    const QString statement =
        QStringLiteral("RENAME TABLE ") + qualifiedTable(currentName) + QStringLiteral(" TO ") + qualifiedTable(newName);
    // Must come before execute: noteStatement judges named locks on the catalog as it stands
    // before the rename, and it discards the state kept from the last read. Afterwards the old
    // name would no longer lead to the same view or table.
    m_sessionState->noteStatement(connection, statement);
    // Run directly rather than through runChange, so a refusal reaches the caller as the
    // connection raised it, without a prefix.
    connection.execute(statement);
}

void MySQLDriver::dropTable(const QString &table, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(table);
    connection.execute(QStringLiteral("DROP TABLE ") + qualifiedTable(table));
}

void MySQLDriver::addColumn(const QString &table, const std::optional<QString> &, const DatabaseSchemaInfo &column)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(table);
    QString sql = QStringLiteral("ALTER TABLE ") + qualifiedTable(table) + QStringLiteral(" ADD COLUMN ")
        + quoteIdentifier(column.columnName) + QLatin1Char(' ') + sql::columnTypeText(column);
    // Only the exact text "NO" adds the clause; with any other value the statement says nothing
    // about nullability.
    if (column.isNullable == u"NO")
        sql += QStringLiteral(" NOT NULL");
    // The default is inserted as SQL text, not as a literal. That lets CURRENT_TIMESTAMP work as
    // an expression, and means a string default has to arrive with its quotes, as in 'abc'.
    if (sql::hasDefault(column.columnDefault))
        sql += QStringLiteral(" DEFAULT ") + *column.columnDefault;
    runChange(connection, sql, QStringLiteral("Failed to add column '") + column.columnName + QStringLiteral("': "));
    qCInfo(lcMySQL).noquote() << "Added column" << column.columnName << "to table" << table;
}

namespace {

bool isCharacterType(const QString &type)
{
    // Anchored at the start and closed by a word boundary, so "varchar(255)" and "character
    // varying(20)" match while "varbinary(16)" and "int" do not. Being static, the pattern is
    // built once.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(national\\s+)?(char|varchar|nchar|nvarchar|character|tinytext|text|mediumtext|longtext|enum|set)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(type).hasMatch();
}

} // namespace

// CHANGE COLUMN restates the whole column, and any attribute left out is lost. The statement
// therefore merges two sources: name, type, nullability and default come from newColumn, while
// charset, collation, generation expression, auto-increment, ON UPDATE, visibility and comment are
// carried over from information_schema.
void MySQLDriver::modifyColumn(const QString &table, const std::optional<QString> &, const QString &columnName,
                               const DatabaseSchemaInfo &newColumn)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(table);
    // Shared by the lookup and the ALTER, so both report under the column's old name.
    auto failure = [&columnName](const QString &description) {
        return DatabaseError(DatabaseError::Code::operationFailed,
                             QStringLiteral("Failed to modify column '") + columnName + QStringLiteral("': ") + description);
    };
    // The full current definition, so that what the change does not name survives it.
    std::vector<MySQLResult> sets;
    try {
        sets = connection.query(
            QStringLiteral("SELECT COLUMN_TYPE, EXTRA, COLUMN_COMMENT, CHARACTER_SET_NAME, COLLATION_NAME, "
                           "GENERATION_EXPRESSION FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ")
            + unconnectedLiteral(requireCurrentDatabase()) + QStringLiteral(" AND TABLE_NAME = ") + unconnectedLiteral(table)
            + QStringLiteral(" AND COLUMN_NAME = ") + unconnectedLiteral(columnName));
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // next() also moves to the row that the text() calls below read, so it has to run before them.
    // No row means that the current database has no such column.
    if (sets.empty() || !sets.front().next())
        throw failure(QStringLiteral("the column does not exist in table ") + table);
    const MySQLResult &current = sets.front();
    const QString extra = current.text(QStringLiteral("EXTRA")).value_or(QString());
    // Lower-cased for searching only; text copied into the statement is taken from extra, which
    // keeps the server's spelling.
    const QString lowerExtra = extra.toLower();
    const QString comment = current.text(QStringLiteral("COLUMN_COMMENT")).value_or(QString());
    const std::optional<QString> characterSet = current.text(QStringLiteral("CHARACTER_SET_NAME"));
    const std::optional<QString> collation = current.text(QStringLiteral("COLLATION_NAME"));
    const QString generation = current.text(QStringLiteral("GENERATION_EXPRESSION")).value_or(QString());

    const QString type = sql::columnTypeText(newColumn);
    QString sql = QStringLiteral("ALTER TABLE ") + qualifiedTable(table) + QStringLiteral(" CHANGE COLUMN ")
        + quoteIdentifier(columnName) + QLatin1Char(' ') + quoteIdentifier(newColumn.columnName) + QLatin1Char(' ') + type;
    // A type such as "varchar(20) CHARACTER SET latin1" makes its own choice; appending the old
    // utf8mb4 clauses to it would contradict that.
    const bool typeNamesCharset = type.contains(QStringLiteral("character set"), Qt::CaseInsensitive)
        || type.contains(QStringLiteral("charset"), Qt::CaseInsensitive)
        || type.contains(QStringLiteral("collate"), Qt::CaseInsensitive);
    // Charset and collation belong to the type in MySQL's grammar, so they are added before every
    // other attribute. Changing varchar to int drops them, and changing int to varchar finds both
    // NULL and leaves the table's default to apply.
    if (isCharacterType(type) && !typeNamesCharset) {
        if (characterSet && !characterSet->isEmpty())
            sql += QStringLiteral(" CHARACTER SET ") + *characterSet;
        if (collation && !collation->isEmpty())
            sql += QStringLiteral(" COLLATE ") + *collation;
    }
    // The expression can also come back as the word NULL, which counts as no expression.
    const bool generated = !generation.isEmpty() && generation.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) != 0;
    // A generated column accepts no DEFAULT, AUTO_INCREMENT or ON UPDATE, so those are written
    // only in the other branch.
    if (generated) {
        // PERSISTENT is MariaDB's other word for STORED; both are written back as STORED.
        const bool stored = lowerExtra.contains(QStringLiteral("stored")) || lowerExtra.contains(QStringLiteral("persistent"));
        sql += QStringLiteral(" GENERATED ALWAYS AS (") + generation + (stored ? QStringLiteral(") STORED") : QStringLiteral(") VIRTUAL"));
    } else {
        // NULL is spelled out, because a TIMESTAMP column without it can become NOT NULL,
        // depending on the server's settings.
        sql += newColumn.isNullable == u"NO" ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
        if (sql::hasDefault(newColumn.columnDefault))
            sql += QStringLiteral(" DEFAULT ") + *newColumn.columnDefault;
        if (lowerExtra.contains(QStringLiteral("auto_increment")))
            sql += QStringLiteral(" AUTO_INCREMENT");
        const qsizetype onUpdate = lowerExtra.indexOf(QStringLiteral("on update "));
        // "on update " is 10 characters long. In "DEFAULT_GENERATED on update
        // CURRENT_TIMESTAMP(3)" it starts at 18, so the text from 28 up to the next space gives
        // CURRENT_TIMESTAMP(3).
        if (onUpdate >= 0)
            sql += QStringLiteral(" ON UPDATE ") + extra.mid(onUpdate + 10).section(QLatin1Char(' '), 0, 0);
    }
    if (lowerExtra.contains(QStringLiteral("invisible")))
        sql += QStringLiteral(" INVISIBLE");
    if (!comment.isEmpty())
        sql += QStringLiteral(" COMMENT ") + connection.literal(comment);
    try {
        connection.execute(sql);
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const DatabaseError &error) {
        throw failure(error.description());
    }
    // Compared in composed form, so an "é" stored as one code point equals one stored as "e" plus
    // an accent, and no rename is logged.
    if (newColumn.columnName.normalized(QString::NormalizationForm_C) != columnName.normalized(QString::NormalizationForm_C))
        qCInfo(lcMySQL).noquote() << "Renamed column" << columnName << "to" << newColumn.columnName << "in table" << table;
    qCInfo(lcMySQL).noquote() << "Modified column" << newColumn.columnName << "in table" << table;
}

void MySQLDriver::dropColumn(const QString &table, const std::optional<QString> &, const QString &columnName)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(table);
    const QString sql = QStringLiteral("ALTER TABLE ") + qualifiedTable(table) + QStringLiteral(" DROP COLUMN ")
        + quoteIdentifier(columnName);
    runChange(connection, sql, QStringLiteral("Failed to drop column '") + columnName + QStringLiteral("': "));
    qCInfo(lcMySQL).noquote() << "Dropped column" << columnName << "from table" << table;
}

void MySQLDriver::createIndex(const QString &table, const std::optional<QString> &, const DatabaseIndexInfo &index)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(table);
    QStringList columns;
    for (const QString &column : index.columns)
        columns.append(quoteIdentifier(column));
    // The order of index.columns is kept, as it decides which leading columns the index can serve:
    // "`i` ON `t` (`a`, `b`)".
    const QString target = quoteIdentifier(index.name) + QStringLiteral(" ON ") + qualifiedTable(table)
        + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    QString sql = QStringLiteral("CREATE") + (index.isUnique ? QStringLiteral(" UNIQUE") : QString())
        + QStringLiteral(" INDEX ") + target;
    const QString method = rawValue(index.indexType).toUpper();
    // FULLTEXT and SPATIAL take the place of UNIQUE in the grammar, so the statement is rebuilt
    // and isUnique has no effect. For btree and other, no USING is written and the storage engine
    // chooses.
    if (index.indexType == IndexType::fulltext)
        sql = QStringLiteral("CREATE FULLTEXT INDEX ") + target;
    else if (index.indexType == IndexType::spatial)
        sql = QStringLiteral("CREATE SPATIAL INDEX ") + target;
    else if (index.indexType != IndexType::btree && index.indexType != IndexType::other)
        sql += QStringLiteral(" USING ") + method;
    runChange(connection, sql, QStringLiteral("Failed to create index '") + index.name + QStringLiteral("': "));
    qCInfo(lcMySQL).noquote() << "Created index" << index.name << "on table" << table;
}

void MySQLDriver::dropIndex(const QString &indexName, const QString &tableName, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    forgetTableSchema(tableName);
    // MySQL index names are unique only within their table, so the statement has to name the table
    // too.
    const QString sql = QStringLiteral("DROP INDEX ") + quoteIdentifier(indexName) + QStringLiteral(" ON ")
        + qualifiedTable(tableName);
    runChange(connection, sql, QStringLiteral("Failed to drop index '") + indexName + QStringLiteral("': "));
    qCInfo(lcMySQL).noquote() << "Dropped index" << indexName << "from table" << tableName;
}
