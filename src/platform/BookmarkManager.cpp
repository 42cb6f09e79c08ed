/*
 * Builds and parses the stored text of a bookmarked location, and wraps or unwraps the path inside
 * it. makeStoredLocation() encodes both pieces; storedBookmark() splits them again and hands the
 * first to decodeStandardBase64() and the second to unwrapBookmarkString(). A data piece that does
 * not decode loses the whole location, while such a path piece is kept as it stands.
 */
#include "platform/BookmarkManager.h"

#include "platform/Base64.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

const QString storedPrefix = QStringLiteral("bookmark:");

} // namespace

std::optional<QByteArray> BookmarkManager::decodeStandardBase64(const QString &text)
{
    // Base64::decode() accepts missing padding, so this check is what makes it required: "QQ" is
    // refused, "QQ==" goes on.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    const QByteArray latin1 = text.toLatin1();
    auto decoded = Base64::decode(std::string_view(latin1.constData(), std::size_t(latin1.size())));
    if (const auto *bytes = std::get_if<std::string>(&decoded))
        return QByteArray(bytes->data(), qsizetype(bytes->size()));
    return std::nullopt;
}

QString BookmarkManager::unwrapBookmarkString(const QString &text)
{
    const std::optional<QByteArray> decoded = decodeStandardBase64(text);
    if (!decoded)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString plain = utf8(*decoded);
    if (utf8.hasError())
        return text;
    const qsizetype markerLength = pathMarker.size();
    // Shorter than two markers means they overlap: not a wrapped path.
    if (plain.size() < 2 * markerLength || !plain.startsWith(pathMarker) || !plain.endsWith(pathMarker))
        return text;
    // The marker has 22 characters, so a decoded text of 46 yields the 2 in between.
    return plain.mid(markerLength, plain.size() - 2 * markerLength);
}

QString BookmarkManager::wrapBookmarkString(const QString &path)
{
    return QString::fromLatin1((pathMarker + path + pathMarker).toUtf8().toBase64());
}

QString BookmarkManager::makeStoredLocation(const QByteArray &bookmarkData, const QString &path)
{
    return storedPrefix + QString::fromLatin1(bookmarkData.toBase64()) + QLatin1Char('|') + wrapBookmarkString(path);
}

std::optional<BookmarkManager::StoredBookmark> BookmarkManager::storedBookmark(const QString &text)
{
    if (!text.startsWith(storedPrefix))
        return std::nullopt;
    // '|' is outside the Base64 alphabet, so it cannot cut an encoded piece; pieces after the
    // second are ignored.
    const QStringList pieces = text.mid(storedPrefix.size()).split(QLatin1Char('|'));
    if (pieces.size() < 2)
        return std::nullopt;
    std::optional<QByteArray> data = decodeStandardBase64(pieces.at(0));
    if (!data)
        return std::nullopt;
    return StoredBookmark{std::move(*data), unwrapBookmarkString(pieces.at(1))};
}
