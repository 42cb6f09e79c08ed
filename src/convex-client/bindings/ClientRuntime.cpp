/*
 * Runs one thread with a Qt event loop and feeds it through a mailbox that can be closed before
 * the thread ends.
 */
#include "convex-client/bindings/ClientRuntime.h"

#include "convex-client/WorkerThreadEnd.h"

#include <QThread>

namespace convex {

void RuntimeMailbox::post(std::function<void()> task)
{
    // Held across the posting, so close() cannot return while another thread is still using
    // m_context.
    std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

void RuntimeMailbox::close()
{
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
}

ClientRuntime::ClientRuntime() : m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("convex-client"));
    m_context->moveToThread(m_thread);
    m_mailbox = std::make_shared<RuntimeMailbox>(m_context);
    m_thread->start();
}

ClientRuntime::~ClientRuntime()
{
    Q_ASSERT(QThread::currentThread() != m_thread);
    // Closed before the deletion is posted, so no task can be queued behind it for a deleted
    // context.
    m_mailbox->close();
    // The context and what it owns go on their own thread, after the work already posted.
    QMetaObject::invokeMethod(
        m_context,
        [context = m_context] {
            delete context;
            quitWorkerThread();
        },
        Qt::QueuedConnection);
    // Deleting a QThread that is still running is fatal, hence the wait first.
    m_thread->wait();
    delete m_thread;
}

} // namespace convex
