#include "drivers/mysql/MySQLDriver.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"


#include <gtest/gtest.h>

// A result large enough to be built by several threads reads every cell, NULL and bytes
// included, as a small one does.
TEST(MySQLLargeRead, EveryCellOfALargeResult)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    MySQLDriver driver;
    driver.connect(TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included));
    constexpr int rowCount = 60000; // 240,000 cells
    const QList<QueryResult> results = driver.executeRawQuery(
        QStringLiteral("SELECT seq AS n, CONCAT('näme ', seq) AS s, IF(seq % 2, NULL, seq) AS maybe, "
                       "UNHEX(LPAD(HEX(seq % 256), 2, '0')) AS b FROM seq_1_to_%1")
            .arg(rowCount),
        std::nullopt);
    ASSERT_EQ(results.size(), 1);
    const QueryResult &result = results.front();
    ASSERT_EQ(result.totalCount, rowCount);
    ASSERT_EQ(result.rawRows().size(), rowCount);
    for (int row = 0; row < rowCount; ++row) {
        const int n = row + 1;
        const QueryRowMap cells = result.rows().at(row);
        const QueryRawRowMap raw = result.rawRows().at(row);
        ASSERT_EQ(cells.size(), 4) << row;
        ASSERT_EQ(raw.size(), 4) << row;
        ASSERT_EQ(cells.find("n")->value(), DatabaseValue::makeString(QString::number(n))) << row;
        ASSERT_EQ(cells.find("n")->dataType(), "BIGINT UNSIGNED");
        ASSERT_EQ(cells.find("n")->format(), std::optional<QString>("text"));
        ASSERT_EQ(cells.find("s")->value(), DatabaseValue::makeString(QStringLiteral("näme %1").arg(n))) << row;
        const std::optional<QueryRowInfo> maybe = cells.find("maybe");
        if (n % 2) {
            ASSERT_FALSE(maybe->value()) << row;
            ASSERT_EQ(maybe->dataType(), "BIGINT UNSIGNED");
            ASSERT_TRUE(raw.contains("maybe"));
            ASSERT_FALSE(raw.find("maybe")->has_value());
        } else {
            ASSERT_EQ(maybe->value(), DatabaseValue::makeString(QString::number(n))) << row;
        }
        ASSERT_EQ(cells.find("b")->value(), DatabaseValue::makeData(QByteArray(1, char(n % 256)))) << row;
        ASSERT_EQ(cells.find("b")->dataType(), "VARBINARY");
        ASSERT_EQ(*raw.find("s"), cells.find("s")->value());
    }
}
