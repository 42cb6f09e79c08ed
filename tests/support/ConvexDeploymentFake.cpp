/*
 * Runs a scripted sync server on its own thread and answers its frames and HTTP requests through
 * one handler. Each call is recorded before it is answered; the records, the handler and the live
 * query map are shared with the test thread under m_mutex. The test thread reaches the server only
 * by blocking queued calls on m_anchor, an object that lives in the server thread. The handler
 * itself runs on that thread, so calling push or pushFailure from it would deadlock.
 */
#include "support/ConvexDeploymentFake.h"

#include "support/ConvexSyncTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

ConvexDeploymentFake::ConvexDeploymentFake() : m_anchor(std::make_unique<QObject>())
{
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the server listens, so m_port is set when the constructor returns.
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this] {
            // Created inside the server thread, because sockets and their signals must belong to
            // the thread that runs their event loop.
            m_server = new ConvexSyncTestServer;
            m_server->listen();
            m_port = quint16(QUrl(m_server->deploymentUrl()).port());
            m_server->onFrame = [this](const QJsonObject &frame) { onFrame(frame); };
            m_server->onHttpRequest = [this](const QByteArray &target, const QByteArray &body) -> std::pair<int, QByteArray> {
                const Call call{Call::Kind::testFunction, QString::fromUtf8(target), QJsonDocument::fromJson(body).object()};
                const Answer reply = answer(call);
                QJsonObject response;
                if (reply.value)
                    response = {{"status", "success"}, {"value", *reply.value}, {"logLines", QJsonArray()}};
                else
                    response = {{"status", "error"}, {"errorMessage", reply.error}, {"logLines", QJsonArray()}};
                // The HTTP status is 200 for failures too; the body's status field tells them
                // apart.
                return {200, QJsonDocument(response).toJson(QJsonDocument::Compact)};
            };
        },
        Qt::BlockingQueuedConnection);
}

ConvexDeploymentFake::~ConvexDeploymentFake()
{
    // The server is deleted in its own thread while that event loop still runs. Only then may the
    // thread quit, and the anchor is destroyed after the thread has ended.
    QMetaObject::invokeMethod(m_anchor.get(), [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ConvexDeploymentFake::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

QList<ConvexDeploymentFake::Call> ConvexDeploymentFake::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<ConvexDeploymentFake::Call> ConvexDeploymentFake::calls(const QString &path) const
{
    // Takes no lock here: calls() locks and returns a copy, and m_mutex is not recursive.
    QList<Call> matching;
    for (const Call &call : calls())
        if (call.path == path)
            matching.append(call);
    return matching;
}

void ConvexDeploymentFake::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

QStringList ConvexDeploymentFake::adminKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_adminKeys;
}

int ConvexDeploymentFake::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

int ConvexDeploymentFake::liveQueryCount(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    // Counts query ids, so a function subscribed twice counts as 2.
    for (const QString &live : m_liveQueries)
        count += live == path ? 1 : 0;
    return count;
}

ConvexDeploymentFake::Answer ConvexDeploymentFake::answer(const Call &call)
{
    // The handler is copied under the lock and run outside it, so it may itself use calls() or
    // setHandler() without deadlocking.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
        handler = m_handler;
    }
    if (handler)
        return handler(call);
    return call.kind == Call::Kind::mutation ? Answer::ok(QJsonObject{{"success", true}}) : Answer::ok(QJsonValue());
}

void ConvexDeploymentFake::onFrame(const QJsonObject &frame)
{
    const QString type = frame.value("type").toString();
    if (type == "Connect") {
        std::lock_guard lock(m_mutex);
        ++m_connections;
        // Query ids belong to one connection, so the old ones must not receive pushes after a
        // reconnect.
        m_liveQueries.clear();
    } else if (type == "Authenticate") {
        std::lock_guard lock(m_mutex);
        m_adminKeys.append(frame.value("value").toString());
    } else if (type == "ModifyQuerySet") {
        QJsonArray updates;
        for (const QJsonValue &modification : frame.value("modifications").toArray()) {
            const QJsonObject change = modification.toObject();
            const quint32 queryId = quint32(change.value("queryId").toInteger());
            if (change.value("type") == "Remove") {
                std::lock_guard lock(m_mutex);
                m_liveQueries.remove(queryId);
                continue;
            }
            const QString path = change.value("udfPath").toString();
            {
                // Registered before the handler answers, so a query left silent still counts as
                // live and can be answered later by push.
                std::lock_guard lock(m_mutex);
                m_liveQueries.insert(queryId, path);
            }
            const Answer reply = answer({Call::Kind::query, path, change.value("args").toArray().first().toObject()});
            if (reply.silent)
                continue;
            updates.append(reply.value ? ConvexSyncTestServer::queryUpdated(queryId, *reply.value)
                                       : ConvexSyncTestServer::queryFailed(queryId, reply.error, reply.errorData));
        }
        // Sent even when updates is empty, for example after a lone Remove, so the client still
        // sees its new query set version confirmed.
        m_server->sendTransition(updates);
    } else if (type == "Mutation") {
        const quint32 requestId = quint32(frame.value("requestId").toInteger());
        const Answer reply =
            answer({Call::Kind::mutation, frame.value("udfPath").toString(), frame.value("args").toArray().first().toObject()});
        if (reply.silent)
            return;
        if (reply.value) {
            m_server->sendMutationResponse(requestId, *reply.value);
            // Live queries are not run again after a mutation; a test that wants new values pushes
            // them.
            m_server->sendTransition();
        } else {
            // A failed mutation gets no timestamp and no transition after it.
            m_server->sendMutationResponse(requestId, reply.error, false, false, reply.errorData);
        }
    }
}

void ConvexDeploymentFake::push(const QString &path, const QJsonValue &value)
{
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this, path, value] {
            // Gathers one update per matching query id into a single transition. With no match an
            // empty transition still goes out.
            QJsonArray updates;
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_liveQueries.cbegin(); it != m_liveQueries.cend(); ++it)
                    if (it.value() == path)
                        updates.append(ConvexSyncTestServer::queryUpdated(it.key(), value));
            }
            m_server->sendTransition(updates);
        },
        Qt::BlockingQueuedConnection);
}

void ConvexDeploymentFake::pushFailure(const QString &path, const QString &message)
{
    // Works as push does, but the queries fail with the message and carry no error data.
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this, path, message] {
            QJsonArray updates;
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_liveQueries.cbegin(); it != m_liveQueries.cend(); ++it)
                    if (it.value() == path)
                        updates.append(ConvexSyncTestServer::queryFailed(it.key(), message));
            }
            m_server->sendTransition(updates);
        },
        Qt::BlockingQueuedConnection);
}
