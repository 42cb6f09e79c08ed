#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The stored location of a bookmarked SQLite file: "bookmark:" + Base64 of the bookmark data +
// "|" + the wrapped path, where the wrapped path is the Base64 of the marker, the path and the
// marker again. Stateless; every function is pure.
class BookmarkManager {
public:
    static inline const QString pathMarker = QStringLiteral("TavoGuardedFolders1998");

    struct StoredBookmark {
        QByteArray bookmarkData;
        QString path; // the second piece, unwrapped
    };

    // The path inside a wrapped path; any other text (a plain path of an earlier version, text
    // wrapped at one end only, bytes that are not UTF-8) comes back unchanged.
    static QString unwrapBookmarkString(const QString &text);
    static QString wrapBookmarkString(const QString &path);
    static QString makeStoredLocation(const QByteArray &bookmarkData, const QString &path);
    // The bookmark form: the prefix, at least two pieces after it and a first piece of valid
    // Base64; none for anything else (callers then take the text as a plain path or URL).
    static std::optional<StoredBookmark> storedBookmark(const QString &text);
    // Standard Base64 with its padding (RFC 4648): whole quartets, no other characters.
    static std::optional<QByteArray> decodeStandardBase64(const QString &text);
};
