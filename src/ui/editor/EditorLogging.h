/*
 * Declares the editor's logging categories for use with qCWarning and its kin.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCodeView)
Q_DECLARE_LOGGING_CATEGORY(lcCodeStorageDelegate)
Q_DECLARE_LOGGING_CATEGORY(lcCodeActions)
