#pragma once

#include <QObject>
#include <QUuid>

// What a connection instance needs of a table tab's data controller (TableDataController; tests
// put fakes in its place through the environment's table-data-controller factory).
class TableDataControllerHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the first load as a task of its own; returns at once.
    virtual void load() = 0;
    // A load in flight is dropped when it completes under another id.
    virtual QUuid loadingTaskID() const = 0;
    virtual void setLoadingTaskID(const QUuid &id) = 0;
    // Stops a running load task, if any.
    virtual void cancelLoadingTask() = 0;
    virtual void cancelRealtimeSubscription() = 0;
};
