#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableModificationTracker.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <locale>

// A one-character edit of a 40 MB value is saved byte for byte on every SQL engine: text and JSON
// through the grid's save, bytes through the service's row update (the grid does not edit bytes).
// The server's own md5 of what it stores is the judge.

namespace {

using SQLEngines::Engine;

constexpr qsizetype valueSize = 40 * 1024 * 1024;

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The line repeated to the value's size, between head and tail.
QByteArray repeated(const QByteArray &line, const QByteArray &head = {}, const QByteArray &tail = {})
{
    QByteArray value = head;
    value.reserve(valueSize + line.size());
    while (value.size() < valueSize - tail.size())
        value += line;
    return value + tail;
}

// A single quote at every megabyte: each needs escaping (more would cost only the history's copy of it).
QByteArray withQuotes(QByteArray value)
{
    for (qsizetype at = 1024 * 1024; at < value.size(); at += 1024 * 1024) {
        while (!std::isalpha(value.at(at), std::locale::classic()))
            ++at;
        value[at] = '\'';
    }
    return value;
}

// The byte at the middle, an ASCII letter in each value here, made another letter.
QByteArray edited(QByteArray value)
{
    qsizetype middle = value.size() / 2;
    while (!std::isalpha(value.at(middle), std::locale::classic()))
        ++middle;
    value[middle] = value.at(middle) == 'Q' ? 'R' : 'Q';
    return value;
}

class LargeValueSaveOnEngines : public InstanceOnEngine {
protected:
    static void SetUpTestSuite()
    {
        // The value travels in one packet each way; sessions opened after take the setting.
        if (const std::optional<TestServers::Address> mysql = TestServers::find("TAVO_TEST_MYSQL")) {
            MySQLDriver admin;
            admin.connect(TestServers::url(*mysql, QStringLiteral("mysql"), TestServers::Password::included));
            admin.executeRawQuery(QStringLiteral("SET GLOBAL max_allowed_packet = 1073741824"), std::nullopt);
        }
    }

    QString columnType(const char *kind) const
    {
        const QString k = QLatin1String(kind);
        switch (GetParam()) {
        case Engine::postgres: return k == u"text" ? QStringLiteral("text") : k == u"json" ? QStringLiteral("jsonb") : QStringLiteral("bytea");
        case Engine::mariadb: return k == u"text" ? QStringLiteral("LONGTEXT") : k == u"json" ? QStringLiteral("JSON") : QStringLiteral("LONGBLOB");
        case Engine::sqlite: return k == u"bytes" ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
        }
        return {};
    }

    // The md5 of the stored value, as the server computes it (SQLite's: of the bytes its file holds).
    QString storedMd5(const QString &table, const char *kind)
    {
        if (GetParam() == Engine::sqlite) {
            const QList<QueryResult> results = server->query(QStringLiteral("SELECT CAST(v AS BLOB) AS v FROM %1").arg(quotedName(table)));
            if (results.isEmpty())
                return {};
            const std::optional<DatabaseValue> value = results.first().value(0, 0);
            return value ? md5Hex(value->toData()) : QString();
        }
        const bool jsonb = GetParam() == Engine::postgres && QLatin1String(kind) == u"json";
        const QList<QueryResult> results =
            server->query(QStringLiteral("SELECT md5(%1) AS m FROM %2").arg(jsonb ? QStringLiteral("v::text") : QStringLiteral("v"), quotedName(table)));
        return results.isEmpty() ? QString() : cellText(results.first(), 0, "m");
    }
};

TEST_P(LargeValueSaveOnEngines, AOneCharacterEditIsStoredByteForByte)
{
    const struct {
        const char *kind;
        QByteArray value;
    } cases[] = {
        {"text", withQuotes(repeated("A \"line\", caf\xc3\xa9 and C:\\temp\\n\n"))},
        // As jsonb prints it back: one key, a string with escapes.
        {"json", repeated("a \\\"word\\\", a \\\\ and caf\xc3\xa9; ", "{\"body\": \"", "\"}")},
        {"bytes", [] {
             QByteArray bytes(valueSize, Qt::Uninitialized);
             for (qsizetype i = 0; i < bytes.size(); ++i)
                 bytes[i] = char((i * 7919) >> 3);
             // A letter in the middle for the edit.
             bytes[valueSize / 2] = 'a';
             return bytes;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString table = QStringLiteral("large_%1_%2").arg(QLatin1String(c.kind), TestServers::uniqueSuffix());
        sql(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v %2)").arg(quotedName(table), columnType(c.kind)));
        server->dropAtEnd(QStringLiteral("DROP TABLE ") + quotedName(table));
        sql(QStringLiteral("INSERT INTO %1 (id) VALUES (1)").arg(quotedName(table)));
        RecordValues values;
        const bool bytes = QLatin1String(c.kind) == u"bytes";
        values.insert(QStringLiteral("v"), bytes ? QVariant(c.value) : QVariant(QString::fromUtf8(c.value)));
        ASSERT_EQ(failureOf(server->database()->updateRecord(table, schema, {QStringLiteral("id"), DatabaseValue::makeInt(1)}, values)),
                  QString());
        ASSERT_EQ(storedMd5(table, c.kind), md5Hex(c.value));

        const QByteArray saved = edited(c.value);
        if (bytes) {
            values.insert(QStringLiteral("v"), saved);
            ASSERT_EQ(failureOf(server->database()->updateRecord(table, schema, {QStringLiteral("id"), DatabaseValue::makeInt(1)}, values)),
                      QString());
        } else {
            TableDataController *data = server->openLoadedTab(table, schema, QStringLiteral("id"), 1);
            ASSERT_NE(data, nullptr);
            const std::optional<QueryResult> page = ServerInstance::loadedPage(*data);
            ASSERT_TRUE(page);
            data->modificationTracker()->trackCellModification(0, QStringLiteral("v"), QString::fromUtf8(saved), cellText(*page, 0, "v"),
                                                               columnType(c.kind));
            awaitTask(data->saveModifications());
            ASSERT_TRUE(waitUntil([&] { return !data->isLoading(); }, 60000));
            EXPECT_FALSE(data->currentError()) << data->currentError().value_or(QString()).left(300).toStdString();
            EXPECT_EQ(data->pendingChangeCount(), 0);
        }
        EXPECT_EQ(storedMd5(table, c.kind), md5Hex(saved)) << "the server stores the edited value byte for byte";
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, LargeValueSaveOnEngines, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         SQLEngines::engineName);

} // namespace
