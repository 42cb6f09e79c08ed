#pragma once

#include <QString>

// Puts a text holding a secret (a connection string with its password) on the clipboard, marked
// so clipboard managers leave it out of their history.
namespace SecretClipboard {

void copy(const QString &text);
// The mark clipboard managers read.
inline constexpr const char *hintFormat = "x-kde-passwordManagerHint";

} // namespace SecretClipboard
