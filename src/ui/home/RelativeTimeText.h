#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The home lists' time texts: how long ago, in named phrases with whole words ("yesterday",
// "3 hours ago", "last week"), and the creation date in the locale's abbreviated form.
namespace RelativeTimeText {

// Past dates of at least a minute; anything sooner (or in the future) reads as momentText.
QString named(const QDateTime &date, const QDateTime &now, const QString &momentText);
// A row's "Last Opened": "a moment ago" under a minute, empty without a date.
QString rowLastOpened(const std::optional<QDateTime> &date, const QDateTime &now);
// A card's time: "Just now" under a minute.
QString cardLastOpened(const QDateTime &date, const QDateTime &now);
// A row's "Created": the abbreviated date without time, empty without a date.
QString createdDate(const std::optional<QDateTime> &date);

} // namespace RelativeTimeText
