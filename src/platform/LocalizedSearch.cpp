#include "platform/LocalizedSearch.h"

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString LocalizedSearch::fold(const QString &text)
{
    // Most names are plain ASCII: no decomposition needed.
    if (isAscii(text))
        return text.toCaseFolded();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    // Full case folding: sharp s compares as "ss" (simple folding keeps it).
    return folded.toCaseFolded().replace(QChar(0x00DF), QLatin1String("ss"));
}

bool localizedStandardContains(const QString &text, const QString &query)
{
    return LocalizedSearch::foldedContains(LocalizedSearch::fold(text), LocalizedSearch::fold(query));
}
