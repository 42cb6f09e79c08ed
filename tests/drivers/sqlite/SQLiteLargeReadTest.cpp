#include "drivers/sqlite/SQLiteDriver.h"

#include "support/QStringPrinting.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The text forms of the driver's cells, computed the plain way.
QString realText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    return text;
}

qint64 integerAt(int row)
{
    // Both ends of the range, zero and signs around it, then spread values.
    static const qint64 edges[] = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 0, -1, 1, -10, 9, 10};
    if (row < int(std::size(edges)))
        return edges[row];
    return (row % 2 ? -1 : 1) * qint64(row) * 1000003LL;
}

} // namespace

// A page large enough to be built by several threads reads every cell as a small page does.
TEST(SQLiteLargeRead, EveryCellOfALargePage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("large.db");
    constexpr int rowCount = 30000; // 240,000 cells
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, e TEXT, b BLOB, z BLOB, u);"
                                   "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, '', ?, zeroblob(0), NULL)", -1, &insert, nullptr), SQLITE_OK);
        for (int row = 0; row < rowCount; ++row) {
            const QByteArray text = QStringLiteral("näme %1").arg(row).toUtf8();
            const char bytes[] = {char(row & 0xff), 0, char(0xff)};
            sqlite3_bind_int(insert, 1, row);
            sqlite3_bind_int64(insert, 2, integerAt(row));
            sqlite3_bind_double(insert, 3, row % 3 ? row * 1.25 : row * 1e-7);
            sqlite3_bind_text(insert, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 5, bytes, 3, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    SQLiteDriver driver;
    driver.connect(path);
    const QueryResult result = driver.findDocuments("t", std::nullopt, {}, 0, rowCount, QString("id"), true);
    ASSERT_EQ(result.totalCount, rowCount);
    ASSERT_EQ(result.rowCount(), rowCount);
    ASSERT_EQ(result.rawRows().size(), rowCount);
    ASSERT_EQ(result.columns().size(), 8);
    EXPECT_EQ(result.columns().at(2).dataType, "REAL");
    for (int row = 0; row < rowCount; ++row) {
        const QueryRowMap cells = result.rows().at(row);
        const char bytes[] = {char(row & 0xff), 0, char(0xff)};
        const std::pair<const char *, DatabaseValue> expected[] = {
            {"id", DatabaseValue::makeString(QString::number(row))},
            {"n", DatabaseValue::makeString(QString::number(integerAt(row)))},
            {"r", DatabaseValue::makeString(realText(row % 3 ? row * 1.25 : row * 1e-7))},
            {"s", DatabaseValue::makeString(QStringLiteral("näme %1").arg(row))},
            {"e", DatabaseValue::makeString(QString(""))},
            {"b", DatabaseValue::makeData(QByteArray(bytes, 3))},
            {"z", DatabaseValue::makeData(QByteArray())},
            {"u", DatabaseValue::makeNull()},
        };
        ASSERT_EQ(cells.size(), 8) << row;
        for (const auto &[name, value] : expected) {
            const std::optional<QueryRowInfo> cell = cells.find(QString::fromLatin1(name));
            ASSERT_TRUE(cell && cell->value()) << row << name;
            ASSERT_EQ(*cell->value(), value) << row << name << cell->value()->description().toStdString();
            ASSERT_EQ(*result.rawRows().at(row).find(QString::fromLatin1(name)), cell->value()) << row << name;
        }
        ASSERT_EQ(cells.find("id")->dataType(), "INTEGER");
        ASSERT_FALSE(cells.find("id")->format());
    }
    // Text and bytes keep the same empty forms as before (an empty text is not null).
    EXPECT_FALSE(result.rows().at(0).find("e")->value()->text().isNull());
}
