/*
 * Cuts a text in the middle until the caller's measure says it fits.
 */
#include "app/MenuTitleFitting.h"

QString MenuTitleFitting::fit(const QString &text, qreal width, const std::function<qreal(const QString &)> &measure)
{
    if (measure(text) <= width || text.size() < 2)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    QString head = text.left(text.size() / 2);
    QString tail = text.mid(text.size() / 2);
    while (!head.isEmpty()) {
        const QString candidate = head + ellipsis + tail;
        if (measure(candidate) <= width)
            return candidate;
        // Cutting the longer side keeps the halves even: "abcde" is tried as "ab…cde", "ab…de",
        // then "a…de".
        if (head.size() < tail.size())
            tail.remove(0, 1);
        else
            head.chop(1);
    }
    return ellipsis;
}
