#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AnalyticsService;
class Connection;
class DatabaseDriverBox;
class NotebookBlock;
class QObject;
class QueryBlockViewModel;

// A block's share of a notebook session: holder keeps the session open for the block, driver
// runs its calls. The block lets go by dropping both.
struct BlockSessionLease {
    std::shared_ptr<void> holder;
    std::shared_ptr<DatabaseDriverBox> driver;
};

// What the view model of a query or single-value block uses of its notebook: the saved
// connections, the published flag, saving, the notebook's shared sessions and the outputs of its
// query blocks. The notebook's block models are the host; a view model holds it weakly through
// hostObject() and skips what needs it once it is gone.
class NotebookBlockHost {
public:
    virtual ~NotebookBlockHost() = default;

    // Guards the host's lifetime (the host itself as a QObject).
    virtual QObject *hostObject() = 0;
    virtual AnalyticsService *blockAnalytics() const = 0;
    // The saved connections a block may read, in their listed order.
    virtual QList<std::shared_ptr<Connection>> blockConnections() const = 0;
    virtual bool isViewingPublished() const = 0;
    // An edit of the block: stamps its update date and saves; a failure is the host's to show.
    virtual void saveBlock(NotebookBlock &block) = 0;
    // A new cached result: saved without stamping; a failure is the host's to show.
    virtual void saveCachedResult(NotebookBlock &block) = 0;
    // The query block has a new result: every chart and single-value block it feeds is handed it.
    virtual void queryResultDidChange(const QUuid &queryBlockId, const QueryResult &result) = 0;
    // The query block's live result, else its cached one.
    virtual std::optional<QueryResult> sourceQueryResult(const QUuid &queryBlockId) const = 0;
    // The notebook's session on the saved connection and database, connected with that database
    // selected (none selected for an empty name); throws what connecting throws. Every call is
    // one more holder.
    virtual QCoro::Task<BlockSessionLease> openBlockSession(std::shared_ptr<Connection> connection,
                                                            QString databaseName) = 0;
    // Runs the query block (connecting it first where it names a saved connection) and gives its
    // view model, or null when no query block has that id.
    virtual QCoro::Task<QueryBlockViewModel *> runSourceQuery(QUuid queryBlockId) = 0;
};
