#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the data refresh status shows for a notebook at a moment: the element before the label,
// the label, whether the data counts as stale, and when the label next needs redrawing.
struct RefreshStatusText {
    enum class Indicator { none, warning, spinner };

    Indicator indicator = Indicator::none;
    // Empty while a refresh runs: the label keeps what it showed.
    std::optional<QString> label;
    bool stale = false;
    // Seconds until the next timed update; none when nothing changes by itself.
    std::optional<double> nextUpdateSeconds;

    static constexpr double staleAfterSeconds = 86400;

    static RefreshStatusText compute(bool refreshing, const std::optional<QDateTime> &lastRefreshedAt, const QDateTime &now);
    // Abbreviated relative wording ("5 min. ago", "in 2 hr."), ours in every language.
    static QString relativeText(const QDateTime &date, const QDateTime &now);
};
