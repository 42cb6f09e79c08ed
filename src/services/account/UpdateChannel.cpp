/*
 * Maps each release channel to its labels and feed path, picks the channel in force and orders
 * version strings for the update check. The stored channel wins when it can be read; otherwise the
 * running version and the build flag decide. Comparison has two stages: both texts are split into
 * leading numbers and pre-release identifiers, then the numbers are weighed first and the
 * identifiers only on a tie. Nothing here keeps state between calls.
 */
#include "services/account/UpdateChannel.h"

#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QStringList>

namespace update_channel {

QString title(UpdateChannel channel)
{
    return channel == UpdateChannel::stable ? QStringLiteral("Stable Only") : QStringLiteral("Include Pre-releases");
}

QString description(UpdateChannel channel)
{
    return channel == UpdateChannel::stable ? QStringLiteral("Receive only stable, production-ready releases")
                                            : QStringLiteral("Receive both stable releases and pre-release versions.");
}

QString feedPath(UpdateChannel channel)
{
    return channel == UpdateChannel::stable ? QStringLiteral("/appcast.xml") : QStringLiteral("/appcast-prerelease.xml");
}

// The build flag decides at once. Otherwise each marker is looked for as a plain substring with
// case ignored, so "2.0-RC1" matches through "rc".
bool isPrereleaseVersion(const QString &version, bool isPrereleaseBuild)
{
    if (isPrereleaseBuild)
        return true;
    const QString lower = version.toLower();
    for (const char *marker : {"beta", "alpha", "rc", "pre", "dev"}) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// An empty version is read as "1.0", which carries no marker, so only the build flag can then make
// the default pre-release.
UpdateChannel defaultChannel(const QString &version, bool isPrereleaseBuild)
{
    return isPrereleaseVersion(version.isEmpty() ? QStringLiteral("1.0") : version, isPrereleaseBuild)
        ? UpdateChannel::prerelease
        : UpdateChannel::stable;
}

UpdateChannel chosenChannel(const UserDefaults &defaults, const QString &version, bool isPrereleaseBuild)
{
    return fromRawValue<UpdateChannel>(defaults.stringValue(storedKey)).value_or(defaultChannel(version, isPrereleaseBuild));
}

namespace {

struct ParsedVersion {
    QList<qulonglong> numbers;
    QStringList prerelease; // empty: a release
};

// "v1.2.0-beta3" gives the numbers 1, 2, 0 and the identifiers "beta", "3". A text that does not
// start with a number gets no numbers, and all of it is cut into identifiers.
ParsedVersion parse(const QString &text)
{
    static const QRegularExpression core(QStringLiteral("^v?(\\d+(?:\\.\\d+)*)(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    ParsedVersion parsed;
    const QRegularExpressionMatch match = core.match(text.trimmed());
    QString rest = text.trimmed();
    if (match.hasMatch()) {
        for (const QString &part : match.captured(1).split(QLatin1Char('.')))
            parsed.numbers.append(part.toULongLong());
        rest = match.captured(2);
    }
    static const QRegularExpression separators(QStringLiteral("[^0-9A-Za-z]+"));
    // Digits and letters are separated even without a dot, so "beta10" and "beta.10" are equal and
    // 10 is compared as a number, after 9.
    static const QRegularExpression pieces(QStringLiteral("\\d+|[A-Za-z]+"));
    for (const QString &segment : rest.split(separators, Qt::SkipEmptyParts)) {
        auto it = pieces.globalMatch(segment);
        while (it.hasNext())
            parsed.prerelease.append(it.next().captured(0).toLower());
    }
    return parsed;
}

int compareIdentifiers(const QString &a, const QString &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const qulonglong aValue = a.toULongLong(&aNumber);
    const qulonglong bValue = b.toULongLong(&bNumber);
    if (aNumber && bNumber)
        return aValue < bValue ? -1 : (aValue > bValue ? 1 : 0);
    if (aNumber != bNumber)
        return aNumber ? -1 : 1; // numbers before words, as semantic versions order them
    return a.compare(b);
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const ParsedVersion left = parse(a);
    const ParsedVersion right = parse(b);
    const qsizetype count = qMax(left.numbers.size(), right.numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qulonglong l = i < left.numbers.size() ? left.numbers.at(i) : 0;
        const qulonglong r = i < right.numbers.size() ? right.numbers.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    // The numbers are equal here, so a side without identifiers is the finished release and ranks
    // higher.
    if (left.prerelease.isEmpty() != right.prerelease.isEmpty())
        return left.prerelease.isEmpty() ? 1 : -1;
    const qsizetype parts = qMin(left.prerelease.size(), right.prerelease.size());
    for (qsizetype i = 0; i < parts; ++i) {
        if (const int order = compareIdentifiers(left.prerelease.at(i), right.prerelease.at(i)))
            return order < 0 ? -1 : 1;
    }
    // One list starts with the whole of the other: "1.2.0-beta" comes before "1.2.0-beta.2".
    if (left.prerelease.size() != right.prerelease.size())
        return left.prerelease.size() < right.prerelease.size() ? -1 : 1;
    return 0;
}

} // namespace update_channel
