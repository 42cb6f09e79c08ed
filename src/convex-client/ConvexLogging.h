#pragma once

#include <QLoggingCategory>

// The sync client core's diagnostic targets. Debug and info events are off unless enabled with
// QT_LOGGING_RULES; warnings and errors are written.
Q_DECLARE_LOGGING_CATEGORY(lcConvexBindings)       // "convex::mobile": the client object's own events
Q_DECLARE_LOGGING_CATEGORY(lcConvexBaseClient)     // "convex::base_client"
Q_DECLARE_LOGGING_CATEGORY(lcConvexLogs)           // "convex_logs": log lines the deployment returns
Q_DECLARE_LOGGING_CATEGORY(lcConvexClientWorker)   // "convex::client::worker"
Q_DECLARE_LOGGING_CATEGORY(lcConvexWebSocket)      // "convex::sync::web_socket_manager"
