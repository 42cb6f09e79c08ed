#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ConvexSyncTestServer;

// A Convex deployment on loopback for the driver's tests: the scripted sync server on a thread of
// its own (the driver blocks on its calls), answering queries, mutations and the test-function
// endpoint through one handler, recording every call, and pushing new values to live queries.
class ConvexDeploymentFake {
public:
    struct Call {
        enum class Kind { query, mutation, testFunction };
        Kind kind = Kind::query;
        QString path;     // the function's path, or the HTTP target of a test function
        QJsonObject args; // the function's arguments, or the posted body
    };
    struct Answer {
        std::optional<QJsonValue> value;
        QString error;
        std::optional<QJsonValue> errorData;
        bool silent = false;

        static Answer ok(const QJsonValue &value) { return Answer{value, {}, std::nullopt, false}; }
        static Answer failure(const QString &message, std::optional<QJsonValue> data = std::nullopt)
        {
            return Answer{std::nullopt, message, std::move(data), false};
        }
        // Never answered (a silent deployment).
        static Answer none() { return Answer{std::nullopt, {}, std::nullopt, true}; }
    };
    using Handler = std::function<Answer(const Call &)>;

    ConvexDeploymentFake();
    ~ConvexDeploymentFake();
    ConvexDeploymentFake(const ConvexDeploymentFake &) = delete;
    ConvexDeploymentFake &operator=(const ConvexDeploymentFake &) = delete;

    quint16 port() const { return m_port; }
    // Answers every call; without one, queries answer null and mutations {"success": true}.
    void setHandler(Handler handler);
    QList<Call> calls() const;
    QList<Call> calls(const QString &path) const;
    void clearCalls();
    // The deploy keys the connections authenticated with, in order.
    QStringList adminKeys() const;
    int connectionCount() const;
    // Live queries of that function (added and not removed), on the latest connection.
    int liveQueryCount(const QString &path) const;
    // Sends the value to every live query of that function.
    void push(const QString &path, const QJsonValue &value);
    void pushFailure(const QString &path, const QString &message);

private:
    void onFrame(const QJsonObject &frame);
    Answer answer(const Call &call);

    QThread m_thread;
    std::unique_ptr<QObject> m_anchor;
    ConvexSyncTestServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    Handler m_handler;
    QList<Call> m_calls;
    QStringList m_adminKeys;
    QHash<quint32, QString> m_liveQueries; // query id -> path, latest connection
    int m_connections = 0;
};
