#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcKeychain, "tavo.keychain")
Q_LOGGING_CATEGORY(lcStore, "tavo.store")
Q_LOGGING_CATEGORY(lcDefaults, "tavo.defaults")
