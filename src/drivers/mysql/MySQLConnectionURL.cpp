#include "drivers/mysql/MySQLConnectionURL.h"

#include "model/UriLayout.h"

#include <QUrl>

ConnectionURLParserError::ConnectionURLParserError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(description().toUtf8())
{
}

QString ConnectionURLParserError::description() const
{
    switch (m_kind) {
    case Kind::unsupportedScheme: return QStringLiteral("Unsupported URL scheme: ") + m_detail;
    case Kind::invalidSSLMode: return QStringLiteral("Invalid SSL mode: ") + m_detail;
    case Kind::invalidURL: return QStringLiteral("Invalid connection URL format");
    case Kind::missingScheme: return QStringLiteral("Connection URL must include a scheme (e.g., mysql://, postgresql://)");
    case Kind::missingHost: return QStringLiteral("Connection URL must include a hostname");
    case Kind::missingUser: return QStringLiteral("Connection URL must include a username");
    }
    return {};
}

namespace {

using Kind = ConnectionURLParserError::Kind;

QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

std::optional<MySQLSSLMode> sslModeFromValue(const QString &value)
{
    const QString v = value.toLower();
    if (v == u"disable" || v == u"disabled" || v == u"false")
        return MySQLSSLMode::disable;
    if (v == u"allow")
        return MySQLSSLMode::allow;
    if (v == u"prefer" || v == u"preferred")
        return MySQLSSLMode::prefer;
    if (v == u"true" || v == u"require" || v == u"required")
        return MySQLSSLMode::require;
    if (v == u"verify-ca" || v == u"verify_ca")
        return MySQLSSLMode::verifyCA;
    if (v == u"verify-full" || v == u"verify_full" || v == u"verify-identity")
        return MySQLSSLMode::verifyFull;
    return std::nullopt;
}

bool isSSLModeName(const QString &name)
{
    const QString n = name.toLower();
    return n == u"ssl-mode" || n == u"sslmode" || n == u"tls-mode" || n == u"tlsmode" || n == u"ssl" || n == u"tls";
}

} // namespace

ParsedConnectionURL parseMySQLConnectionURL(const QString &text)
{
    const UriLayout layout(text);
    if (layout.schemeSeparator() <= 0)
        throw ConnectionURLParserError(Kind::missingScheme);
    const QString givenScheme = text.left(layout.schemeSeparator());
    if (!layout.hasScheme())
        throw ConnectionURLParserError(Kind::invalidURL);
    ParsedConnectionURL result;
    result.scheme = givenScheme.toLower();
    const bool socketURL = result.scheme == u"mysql+uds";
    if (result.scheme != u"mysql" && result.scheme != u"mysql+tcp" && !socketURL)
        throw ConnectionURLParserError(Kind::unsupportedScheme, givenScheme);

    const bool hasFragment = layout.hasFragment();
    const QString fragment = hasFragment ? decoded(layout.fragment().toString()) : QString();
    const QString query = layout.query().toString();
    result.hasQuery = layout.hasQuery();
    const QString authority = layout.authority().toString();
    const QString path = layout.path().toString();

    QString hostPort = authority;
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        result.username = decoded(colon < 0 ? userInfo : userInfo.left(colon));
        if (colon >= 0) {
            const QString password = decoded(userInfo.mid(colon + 1));
            if (!password.isEmpty())
                result.password = password;
        }
    }

    QString host;
    std::optional<int> port;
    QString portText;
    bool hasPort = false;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            throw ConnectionURLParserError(Kind::invalidURL);
        host = decoded(hostPort.mid(1, close - 1)); // "fe80::1%25eth0" names the zone "eth0"
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                throw ConnectionURLParserError(Kind::invalidURL);
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = hostPort.lastIndexOf(u':');
        if (colon >= 0) {
            if (hostPort.indexOf(u':') != colon)
                throw ConnectionURLParserError(Kind::invalidURL);
            hasPort = true;
            portText = hostPort.mid(colon + 1);
            host = decoded(hostPort.left(colon));
        } else {
            host = decoded(hostPort);
        }
    }
    if (hasPort && !portText.isEmpty()) {
        bool ok = false;
        const int value = portText.toInt(&ok);
        for (const QChar c : portText) {
            if (!c.isDigit() || c.unicode() >= 0x80)
                ok = false;
        }
        if (!ok || value < 1 || value > 65535)
            throw ConnectionURLParserError(Kind::invalidURL);
        port = value;
    }
    if (host.contains(u' ') || host.contains(u'@'))
        throw ConnectionURLParserError(Kind::invalidURL);

    if (!query.isEmpty()) {
        for (const QString &item : query.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype equals = item.indexOf(u'=');
            result.queryItems.append({decoded(equals < 0 ? item : item.left(equals)),
                                      equals < 0 ? QString() : decoded(item.mid(equals + 1))});
        }
    }

    if (socketURL) {
        if (result.username.isEmpty())
            throw ConnectionURLParserError(Kind::missingUser);
        if (!host.isEmpty() && host.toLower() != u"localhost")
            throw ConnectionURLParserError(Kind::invalidURL);
        if (hasPort)
            throw ConnectionURLParserError(Kind::invalidURL);
        const QString socketPath = decoded(path);
        if (socketPath.isEmpty() || socketPath == u"/")
            throw ConnectionURLParserError(Kind::invalidURL);
        result.hostname = QStringLiteral("localhost");
        result.port = 3306;
        result.socketPath = socketPath;
        if (hasFragment && !fragment.isEmpty())
            result.database = fragment;
        result.sslMode = MySQLSSLMode::disable;
    } else {
        if (host.isEmpty())
            throw ConnectionURLParserError(Kind::missingHost);
        if (result.username.isEmpty())
            throw ConnectionURLParserError(Kind::missingUser);
        result.hostname = host;
        result.port = port.value_or(3306);
        QString trimmedPath = path;
        while (trimmedPath.endsWith(u'/'))
            trimmedPath.chop(1);
        const QString last = decoded(trimmedPath.mid(trimmedPath.lastIndexOf(u'/') + 1));
        if (!last.isEmpty())
            result.database = last;
        result.sslMode = MySQLSSLMode::require;
    }

    // The last SSL-mode item decides.
    for (auto it = result.queryItems.crbegin(); it != result.queryItems.crend(); ++it) {
        if (!isSSLModeName(it->first))
            continue;
        const std::optional<MySQLSSLMode> mode = sslModeFromValue(it->second);
        if (!mode)
            throw ConnectionURLParserError(Kind::invalidSSLMode, it->second);
        result.sslMode = *mode;
        break;
    }
    return result;
}
