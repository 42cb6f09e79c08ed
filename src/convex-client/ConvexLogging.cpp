#include "convex-client/ConvexLogging.h"

Q_LOGGING_CATEGORY(lcConvexBindings, "convex::mobile", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConvexBaseClient, "convex::base_client", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConvexLogs, "convex_logs", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConvexClientWorker, "convex::client::worker", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConvexWebSocket, "convex::sync::web_socket_manager", QtWarningMsg)
