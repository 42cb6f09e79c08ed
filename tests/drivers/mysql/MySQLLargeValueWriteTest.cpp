#include "drivers/mysql/MySQLDriver.h"
#include "support/CellText.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>

// A row write of a value of tens of megabytes costs about what the client library's own UPDATE of
// it costs: its literal is written in one pass, and what the session reads of the statement is its
// code, not the value. The server stores the value byte for byte.

namespace {

constexpr qsizetype valueSize = 24 * 1024 * 1024; // past the server's 16 MB packets

QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Text with a quote, a backslash and characters beyond ASCII in every line: each needs escaping.
QString largeText()
{
    const QString line = QStringLiteral("It's a line, caf\u00e9 and a path C:\\temp; ");
    QString text;
    text.reserve(valueSize + line.size());
    while (text.size() < valueSize)
        text += line;
    return text;
}

QByteArray largeBytes()
{
    QByteArray bytes(valueSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

class PlainClient {
public:
    explicit PlainClient(const TestServers::Address &server)
    {
        // As the mariadb client connects: TLS, the connection's character set.
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const my_bool enforce = 1;
        mysql_options(m_mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        const QByteArray host = server.host.toUtf8(), user = server.user.toUtf8(), password = server.password.toUtf8(),
                         database = server.database.toUtf8();
        m_connected = mysql_real_connect(m_mysql, host.constData(), user.constData(), password.constData(), database.constData(),
                                         unsigned(server.port), nullptr, 0)
            != nullptr;
    }
    ~PlainClient() { mysql_close(m_mysql); }
    bool connected() const { return m_connected; }
    // The UPDATE of the value as a client writes it, its literal escaped by the library; its time.
    double update(const QByteArray &table, const QByteArray &column, const QByteArray &value)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray statement = "UPDATE `" + table + "` SET `" + column + "` = '";
        const qsizetype head = statement.size();
        statement.resize(head + 2 * value.size() + 1);
        const unsigned long length = mysql_real_escape_string(m_mysql, statement.data() + head, value.constData(), (unsigned long)value.size());
        statement.resize(head + qsizetype(length));
        statement += "' WHERE id = 1";
        const bool ran = mysql_real_query(m_mysql, statement.constData(), (unsigned long)statement.size()) == 0;
        EXPECT_TRUE(ran) << mysql_error(m_mysql);
        return double(timer.nsecsElapsed()) / 1e9;
    }

private:
    MYSQL *m_mysql = mysql_init(nullptr);
    bool m_connected = false;
};

TEST(MySQLLargeValueWrite, CostsAboutTheClientLibrarysUpdateAndKeepsEveryByte)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    const QString url = TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included);
    {
        // The value travels in one packet each way; sessions opened after take the setting.
        MySQLDriver admin;
        admin.connect(url);
        admin.executeRawQuery(QStringLiteral("SET GLOBAL max_allowed_packet = 1073741824"), std::nullopt);
    }
    MySQLDriver driver;
    driver.connect(url);
    PlainClient plain(server);
    ASSERT_TRUE(plain.connected());
    const QString table = QStringLiteral("large_value_") + TestServers::uniqueSuffix();
    driver.executeRawQuery(QStringLiteral("CREATE TABLE `%1` (id INT PRIMARY KEY, t LONGTEXT, b LONGBLOB)").arg(table), std::nullopt);
    driver.executeRawQuery(QStringLiteral("INSERT INTO `%1` (id) VALUES (1)").arg(table), std::nullopt);
    const QString text = largeText();
    const struct {
        const char *column;
        DatabaseValue value;
        QByteArray bytes;
    } cases[] = {
        {"t", DatabaseValue::makeString(text), text.toUtf8()},
        {"b", DatabaseValue::makeData(largeBytes()), largeBytes()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const QString column = QLatin1String(c.column);
        double driverBest = 1e9, plainBest = 1e9;
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer timer;
            timer.start();
            DatabaseValueMap changes;
            changes.insert(column, c.value);
            driver.updateDocument(table, std::nullopt, {QStringLiteral("id"), DatabaseValue::makeInt(1)}, changes);
            driverBest = std::min(driverBest, double(timer.nsecsElapsed()) / 1e9);
            const QList<QueryResult> stored =
                driver.executeRawQuery(QStringLiteral("SELECT MD5(`%1`) AS m FROM `%2`").arg(column, table), std::nullopt);
            ASSERT_EQ(stored.size(), 1);
            EXPECT_EQ(cellText(stored.first(), 0, "m"), QString::fromLatin1(md5Hex(c.bytes))) << "the value is stored byte for byte";
            plainBest = std::min(plainBest, plain.update(table.toUtf8(), c.column, c.bytes));
        }
        // Writing the literal in several passes, or reading the statement's value as code, costs
        // several times the server's own work.
        EXPECT_LT(driverBest, 3 * plainBest) << "the driver's write " << driverBest << " s, the client library's " << plainBest << " s";
    }
    driver.executeRawQuery(QStringLiteral("DROP TABLE `%1`").arg(table), std::nullopt);
}

} // namespace
