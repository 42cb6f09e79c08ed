/*
 * Defines the three categories, with debug messages off by default.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcKeychain, "tavo.keychain", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "tavo.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDefaults, "tavo.defaults", QtInfoMsg)
