#pragma once

#include "platform/RawValueEnum.h"

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string_view>

// TLS use a MySQL connection URL asks for.
enum class MySQLSSLMode { disable, allow, prefer, require, verifyCA, verifyFull };

template <>
struct EnumRawValues<MySQLSSLMode> {
    static constexpr std::array table{
        std::pair{MySQLSSLMode::disable, std::string_view{"disable"}},
        std::pair{MySQLSSLMode::allow, std::string_view{"allow"}},
        std::pair{MySQLSSLMode::prefer, std::string_view{"prefer"}},
        std::pair{MySQLSSLMode::require, std::string_view{"require"}},
        std::pair{MySQLSSLMode::verifyCA, std::string_view{"verify-ca"}},
        std::pair{MySQLSSLMode::verifyFull, std::string_view{"verify-full"}},
    };
};

// Why a MySQL connection URL was refused; what() and description() give the text users see.
class ConnectionURLParserError : public std::exception {
public:
    enum class Kind { unsupportedScheme, invalidSSLMode, invalidURL, missingScheme, missingHost, missingUser };

    ConnectionURLParserError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

struct ParsedConnectionURL {
    QString scheme; // lower case
    QString hostname;
    int port = 3306;
    QString username;
    std::optional<QString> password;
    std::optional<QString> database;
    MySQLSSLMode sslMode = MySQLSSLMode::require;
    // Set for "mysql+uds" URLs: the server's socket file.
    std::optional<QString> socketPath;
    // Every query item, percent-decoded, in order.
    QList<QPair<QString, QString>> queryItems;
    bool hasQuery = false;
};

// Reads mysql://, mysql+tcp:// and mysql+uds:// URLs (schemes compared without regard to case):
//   mysql://user:password@host:3306/database?ssl-mode=require
//   mysql+uds://user@localhost/run/mysqld/mysqld.sock#database
// Throws ConnectionURLParserError.
ParsedConnectionURL parseMySQLConnectionURL(const QString &text);
