#pragma once

#include <QStringView>

// Where the parts of a connection URI lie: scheme "://" authority, path, "?" query, "#" fragment.
// Found by position, without decoding or rewriting, so that an address a strict URL parser
// refuses (several hosts, blanks) still reads. Only a valid scheme before the first "://" opens an
// authority; without one the path starts at the beginning of the text. Holds a view: the text
// must outlive the layout.
class UriLayout {
public:
    explicit UriLayout(QStringView text);

    // Index of the first "://", -1 when the text has none.
    qsizetype schemeSeparator() const { return m_schemeSeparator; }
    bool hasScheme() const { return m_authorityStart >= 0; }
    QStringView scheme() const;

    // -1 without a scheme.
    qsizetype authorityStart() const { return m_authorityStart; }
    // The first "/", "?" or "#" after the authority (or the end).
    qsizetype authorityEnd() const { return m_authorityEnd; }
    // The last "@" of the authority, -1 when there is none.
    qsizetype userInfoEnd() const { return m_userInfoEnd; }
    QStringView authority() const;
    QStringView userInfo() const;

    qsizetype pathStart() const { return hasScheme() ? m_authorityEnd : 0; }
    // The first "?" or "#" after the path (or the end).
    qsizetype pathEnd() const { return m_pathEnd; }
    QStringView path() const;
    // A path that names a database: something after its first "/".
    bool hasDatabasePath() const;

    bool hasQuery() const { return m_queryStart >= 0; }
    // Without the "?".
    QStringView query() const;
    bool hasFragment() const { return m_fragmentStart >= 0; }
    // Without the "#".
    QStringView fragment() const;

    // RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".".
    static bool isScheme(QStringView text);

private:
    QStringView m_text;
    qsizetype m_schemeSeparator = -1;
    qsizetype m_authorityStart = -1;
    qsizetype m_authorityEnd = 0;
    qsizetype m_userInfoEnd = -1;
    qsizetype m_pathEnd = 0;
    qsizetype m_queryStart = -1;
    qsizetype m_fragmentStart = -1;
};
