/*
 * Runs one asynchronous load at a time and reports whether it is in progress. load() cancels the
 * previous load, then queues run() with a new id and flag; run() clears the loading state only if
 * its id is still current.
 */
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"

#include <QPointer>
#include <QTimer>


SidebarCollectionLoadCoordinator::SidebarCollectionLoadCoordinator(QObject *parent) : QObject(parent) { }

void SidebarCollectionLoadCoordinator::load(Operation operation)
{
    cancel();
    const QUuid id = QUuid::createUuid();
    m_loadTaskID = id;
    setLoading(true);
    m_cancelled = std::make_shared<bool>(false);
    // The operation starts on a later turn of the loop, as a task does; a coordinator gone by
    // then runs nothing.
    QPointer<SidebarCollectionLoadCoordinator> self(this);
    Cancelled cancelled = m_cancelled;
    QTimer::singleShot(0, this, [self, id, operation = std::move(operation), cancelled] { run(self, id, operation, cancelled); });
}

// Static with by-value parameters, so the coroutine frame keeps all it needs even if the
// coordinator is destroyed during the await.
QCoro::Task<void> SidebarCollectionLoadCoordinator::run(QPointer<SidebarCollectionLoadCoordinator> self, QUuid id,
                                                        Operation operation, Cancelled cancelled)
{
    // Two load() calls in one turn of the loop end here for the first: its operation never starts.
    if (!self || *cancelled)
        co_return;
    co_await operation(cancelled);
    if (self && self->m_loadTaskID == id) {
        self->m_cancelled.reset();
        self->setLoading(false);
    }
}

void SidebarCollectionLoadCoordinator::cancel()
{
    // Replacing the id stops a finishing load from matching it.
    m_loadTaskID = QUuid::createUuid();
    if (m_cancelled)
        *m_cancelled = true;
    m_cancelled.reset();
    setLoading(false);
}

void SidebarCollectionLoadCoordinator::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}
