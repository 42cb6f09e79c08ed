#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOpen)

// The steps from a connection's start to a table's first rows drawn, each written with the time
// since the program was loaded to the "tavo.open" debug category, where they line up with the
// start-up's steps.
namespace OpenSteps {

void mark(const char *step);

} // namespace OpenSteps
