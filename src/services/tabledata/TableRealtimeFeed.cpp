/*
 * Keeps one table tab following live pages from its Convex connection and hands them on through
 * onPage. A start subscribes through the database service, whose handlers queue each page or error
 * to the main thread, where it reaches receive or stop. Pages that change nothing, judged against
 * the stored rows and the last hash, are dropped before onPage. The subscribed flag and the
 * attempt number tie the steps together: both cancel and stop clear the flag and raise the number,
 * so callbacks still queued from an earlier subscription do nothing.
 */
#include "services/tabledata/TableRealtimeFeed.h"

#include "drivers/convex/ConvexQueryText.h"
#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataLogging.h"

#include <QCoreApplication>

#include <exception>

TableRealtimeFeed::TableRealtimeFeed(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent)
    : QObject(parent), m_instance(instance), m_tab(tab)
{
}

bool TableRealtimeFeed::shouldFollow(const std::optional<QString> &filter) const
{
    return m_instance && m_instance->databaseService()->isConvexConnection() && !ConvexQueryText::isCustomQueryText(filter);
}

QCoro::Task<> TableRealtimeFeed::start(Subscription subscription)
{
    if (!shouldFollow(subscription.filter) || m_isSubscribed)
        co_return;
    // Set before the first suspension, so a second start while this one is still pending returns
    // early.
    m_isSubscribed = true;
    QCoro::Task<void> subscribing = run(QPointer<TableRealtimeFeed>(this), ++m_attempt, std::move(subscription));
    co_await std::move(subscribing);
}

// Works through the guarded self pointer because the feed may be destroyed while the subscription
// is awaited; after the await, self is tested before use.
QCoro::Task<void> TableRealtimeFeed::run(QPointer<TableRealtimeFeed> self, quint64 attempt, Subscription subscription)
{
    QPointer<DatabaseService> service = self->m_instance->databaseService();
    const QUuid key = self->m_tab->id();
    // Pages come on the driver's thread; they are applied on the main thread, and only while
    // this subscription is the tab's newest.
    const auto onMain = [self, attempt](std::function<void(TableRealtimeFeed &)> apply) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, attempt, apply] {
            // Tested when the queued call runs, not when it is posted. If attempt 1 is cancelled
            // (2) and started again (3), a page queued under 1 is discarded.
            if (self && self->m_isSubscribed && self->m_attempt == attempt)
                apply(*self);
        }, Qt::QueuedConnection);
    };
    DatabaseDriver::ChangeHandler onChange = [onMain](const QueryResult &result) {
        onMain([result](TableRealtimeFeed &feed) { feed.receive(result); });
    };
    DatabaseDriver::ErrorHandler onError = [onMain](const DatabaseError &error) {
        const QString description = error.description();
        onMain([description](TableRealtimeFeed &feed) { feed.stop(description); });
    };
    try {
        // Thrown inside the try, so a missing driver ends in stop like a failed subscription.
        if (!service || !service->activeDriverBox())
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database driver"));
        auto subscribing = service->subscribeToTable(key, self->m_tab->name(), self->m_tab->databaseSchema(),
                                                     subscription.filter, subscription.sortColumn,
                                                     subscription.sortAscending, subscription.page, onChange, onError);
        co_await std::move(subscribing);
    } catch (...) {
        const QString description = describeException(std::current_exception());
        if (self && self->m_attempt == attempt)
            self->stop(description);
    }
}

void TableRealtimeFeed::cancel()
{
    if (!m_isSubscribed)
        return;
    if (m_instance && m_tab)
        m_instance->databaseService()->cancelSubscription(m_tab->id());
    m_isSubscribed = false;
    ++m_attempt;
    qCDebug(lcTableData).noquote() << "Cancelled real-time subscription for table: " + (m_tab ? m_tab->name() : QString());
}

void TableRealtimeFeed::stop(const QString &description)
{
    // The state is reset before onError runs, so a handler may call start again without being
    // turned away by the flag.
    m_isSubscribed = false;
    ++m_attempt;
    if (onError)
        onError(description);
}

void TableRealtimeFeed::receive(const QueryResult &page)
{
    if (m_skipNextEvent) {
        m_skipNextEvent = false;
        // The hash is still recorded, so the next page is compared with this one.
        m_changeDetector.setLastHash(TableChangeDetector::hashRows(page.totalCount, page));
        if (onPage)
            onPage(page, std::nullopt);
        return;
    }
    const std::optional<QueryResult> &stored = storedRows();
    TableChangeDetector::Changes changes;
    if (!stored && !m_changeDetector.lastHash()) {
        m_changeDetector.setLastHash(TableChangeDetector::hashRows(page.totalCount, page));
        changes.changedFields.clear();
    } else {
        // With no stored rows but a known hash, the count is 0, so an empty page takes the
        // equal-count path. With 50 stored rows, a page of 49 takes the other.
        const qint64 before = stored ? stored->rowCount() : 0;
        changes = before == page.rowCount() ? m_changeDetector.detectChanges(stored, page.totalCount, page)
                                            : m_changeDetector.detectChangesAcrossRowCounts(stored, page.totalCount, page);
        if (!changes.shouldApply) {
            qCDebug(lcTableData).noquote() << "Real-time update skipped - no changes detected for table: "
                                                  + (m_tab ? m_tab->name() : QString());
            return;
        }
    }
    if (onPage)
        onPage(page, changes);
}
