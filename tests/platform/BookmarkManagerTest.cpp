/*
 * Checks how file locations are wrapped in Base64 and read back, both a path between two markers
 * and a whole stored location made of a bookmark and a path. Both parts are strict about form:
 * unwrapBookmarkString hands back unchanged what does not match, and storedBookmark gives no
 * bookmark for it. The unwrapping cases build their input with base64() and marker, so they do not
 * rely on wrapBookmarkString.
 */
#include "platform/BookmarkManager.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

const QString marker = BookmarkManager::pathMarker;

} // namespace

TEST(BookmarkManagerTest, UnwrapsOnlyTextWrappedAtBothEnds)
{
    // Where input and expected are the same, the text must come back as it was. It is unwrapped
    // only if it is valid Base64, decodes to UTF-8 and holds two separate markers; one marker
    // alone both starts and ends the text, yet is too short to count as two.
    const struct {
        const char *what;
        QString input;
        QString expected;
    } cases[] = {
        {"empty text", QString(), QString()},
        {"plain path (the dot is no Base64)", QStringLiteral("/home/u/data.sqlite"), QStringLiteral("/home/u/data.sqlite")},
        {"wrapped path", base64(marker + QStringLiteral("/home/u/data.db") + marker), QStringLiteral("/home/u/data.db")},
        {"spaces and non-ASCII kept", base64(marker + QStringLiteral("/Users/\u00e9 t/\u65e5\u672c.db") + marker),
         QStringLiteral("/Users/\u00e9 t/\u65e5\u672c.db")},
        {"empty path between two markers", base64(marker + marker), QString()},
        {"marker at the start only", base64(marker + QStringLiteral("/x")), base64(marker + QStringLiteral("/x"))},
        {"marker at the end only", base64(QStringLiteral("/x") + marker), base64(QStringLiteral("/x") + marker)},
        {"one marker alone (overlapping)", base64(marker), base64(marker)},
        {"markers overlapping by one character", base64(marker + marker.mid(1)), base64(marker + marker.mid(1))},
        {"valid Base64 but not UTF-8", QString::fromLatin1(QByteArray("\xff\xfe").toBase64()),
         QString::fromLatin1(QByteArray("\xff\xfe").toBase64())},
        {"three 0xFF bytes", QStringLiteral("////"), QStringLiteral("////")},
        {"padding missing", base64(marker + marker).chopped(1), base64(marker + marker).chopped(1)},
        {"line break inside", base64(marker + QStringLiteral("/p") + marker).insert(8, QLatin1Char('\n')),
         base64(marker + QStringLiteral("/p") + marker).insert(8, QLatin1Char('\n'))},
        {"non-zero unused bits", QStringLiteral("QR=="), QStringLiteral("QR==")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookmarkManager::unwrapBookmarkString(c.input), c.expected) << c.what;
}

TEST(BookmarkManagerTest, StoredLocationRoundTripsAndNeedsBase64Bookmark)
{
    const QString path = QStringLiteral("/srv/db with space/\u00fcber.sqlite");
    // The length of 6 is explicit, so the bytes are counted, not read as a C string. Six bytes
    // give eight Base64 characters without padding, after which a bar starts the path.
    const QString stored = BookmarkManager::makeStoredLocation(QByteArray("data\x01\x02", 6), path);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("bookmark:ZGF0YQEC|")));
    const auto bookmark = BookmarkManager::storedBookmark(stored);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->bookmarkData, QByteArray("data\x01\x02", 6));
    EXPECT_EQ(bookmark->path, path);

    // Three Base64 characters such as abc are refused while YWJj is taken; an empty bookmark part
    // is accepted, the bar is required, and the prefix is case-sensitive.
    const struct {
        QString text;
        bool isBookmark;
    } forms[] = {
        {QStringLiteral("/plain.db"), false},
        {QStringLiteral("bookmark:onlyonepiece"), false},
        {QStringLiteral("bookmark:abc|") + BookmarkManager::wrapBookmarkString(path), false},
        {QStringLiteral("bookmark:YWJj|") + BookmarkManager::wrapBookmarkString(path), true},
        {QStringLiteral("bookmark:|/empty/bookmark.db"), true},
        {QStringLiteral("Bookmark:YWJj|x"), false},
    };
    for (const auto &f : forms)
        EXPECT_EQ(BookmarkManager::storedBookmark(f.text).has_value(), f.isBookmark) << f.text.toStdString();
}
