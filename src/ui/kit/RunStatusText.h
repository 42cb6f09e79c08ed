#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The status line under a query after its run, shared by the query tab and the notebook's query
// blocks so both tell a run's end in the same words: "Failed after 12ms" (or "Failed" when the
// run took no time), "1,234 rows returned in 12ms" with rows, "Executed in 12ms" without, and
// nothing for a successful run that took no time. Digits follow the locale.
namespace RunStatusText {

QString text(bool failed, std::optional<double> seconds, std::optional<qint64> rows, const QLocale &locale);

} // namespace RunStatusText
