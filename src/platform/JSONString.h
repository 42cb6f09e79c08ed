#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// JSON string literals, written the one way every writer here writes them: in double quotes,
// with '"', '\' and the control characters escaped (\b \f \n \r \t, the others as \u00xx in
// lower-case hex) and every other character, non-ASCII too, as it is.
namespace JSONString {

enum class Slash { asIs, escaped };

// Appends the literal of UTF-8 text.
void append(std::string &out, std::string_view text, Slash slash = Slash::asIs);
void append(QString &out, QStringView text, Slash slash = Slash::asIs);
QString quoted(QStringView text, Slash slash = Slash::asIs);

} // namespace JSONString
