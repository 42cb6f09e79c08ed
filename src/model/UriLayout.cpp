/*
 * Splits a connection URI into parts by position. The constructor scans once from left to right
 * and stores indices, and the accessors cut views out of the original text from them, copying
 * nothing. An index of -1 marks a missing separator, which keeps an empty query or user info
 * distinct from none.
 */
#include "model/UriLayout.h"

UriLayout::UriLayout(QStringView text) : m_text(text)
{
    m_schemeSeparator = text.indexOf(u"://");
    qsizetype position = 0;
    if (m_schemeSeparator >= 0 && isScheme(text.left(m_schemeSeparator))) {
        m_authorityStart = m_schemeSeparator + 3;
        position = m_authorityStart;
        while (position < text.size() && text.at(position) != u'/' && text.at(position) != u'?' &&
               text.at(position) != u'#')
            ++position;
        m_authorityEnd = position;
        // Takes the last "@", so an unescaped one within the user info stays there: "a@b@host"
        // gives "a@b". Cutting at position keeps one in the path or query out of it.
        const qsizetype at = text.left(position).lastIndexOf(u'@');
        if (at >= m_authorityStart)
            m_userInfoEnd = at;
    }
    while (position < text.size() && text.at(position) != u'?' && text.at(position) != u'#')
        ++position;
    m_pathEnd = position;
    m_fragmentStart = text.indexOf(u'#', m_pathEnd);
    // When a "#" ended the path, a later "?" belongs to the fragment and no query is recorded.
    if (m_pathEnd < text.size() && text.at(m_pathEnd) == u'?')
        m_queryStart = m_pathEnd;
}

bool UriLayout::isScheme(QStringView text)
{
    // The ASCII test is needed because isLetter also accepts letters such as "é".
    if (text.isEmpty() || !text.front().isLetter() || text.front().unicode() >= 0x80)
        return false;
    for (const QChar c : text) {
        const bool allowed = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

QStringView UriLayout::scheme() const
{
    return hasScheme() ? m_text.left(m_schemeSeparator) : QStringView();
}

QStringView UriLayout::authority() const
{
    return hasScheme() ? m_text.mid(m_authorityStart, m_authorityEnd - m_authorityStart) : QStringView();
}

QStringView UriLayout::userInfo() const
{
    return m_userInfoEnd >= 0 ? m_text.mid(m_authorityStart, m_userInfoEnd - m_authorityStart) : QStringView();
}

QStringView UriLayout::path() const
{
    return m_text.mid(pathStart(), m_pathEnd - pathStart());
}

// "/" alone gives false and "/db" true. Without a scheme the path may begin with a host, so
// "host/db" is true as well.
bool UriLayout::hasDatabasePath() const
{
    const QStringView whole = path();
    const qsizetype slash = whole.indexOf(u'/');
    return slash >= 0 && whole.size() - slash > 1;
}

QStringView UriLayout::query() const
{
    if (!hasQuery())
        return {};
    const qsizetype end = hasFragment() ? m_fragmentStart : m_text.size();
    return m_text.mid(m_queryStart + 1, end - m_queryStart - 1);
}

QStringView UriLayout::fragment() const
{
    return hasFragment() ? m_text.mid(m_fragmentStart + 1) : QStringView();
}
