#pragma once

#include <QString>

#include <optional>

// The text of a formatter library: the file as UTF-8, or none when it is missing or unreadable.
std::optional<QString> readFormatterLibrary(const QString &path);
// The call wrapper both formatters evaluate: the call inside a try block that gives null on a throw.
QString formatterCallScript(const QString &call);
