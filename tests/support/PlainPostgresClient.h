#pragma once

#include "support/TestServers.h"

#include <QString>
#include <QStringList>

#include <optional>

struct pg_conn;

// A libpq connection as psql makes one: simple queries, nothing set for the session, so that what
// it reads is what the server connection holds. The program opens libpq on its first connection
// instead of linking it, and so do the test programs: the functions are looked up in the library
// the driver opened. Failures throw std::runtime_error with libpq's message.
class PlainPostgresClient {
public:
    explicit PlainPostgresClient(const TestServers::Address &server, const std::optional<QString> &database = std::nullopt);
    ~PlainPostgresClient();
    PlainPostgresClient(const PlainPostgresClient &) = delete;
    PlainPostgresClient &operator=(const PlainPostgresClient &) = delete;

    // Runs the text (several statements travel together), as psql -c does.
    void exec(const QString &sql);
    // The first row of the last result, each value as the server's text ("" for NULL).
    QStringList firstRow(const QString &sql);

private:
    pg_conn *m_connection = nullptr;
};
