#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;

// A second start hands its arguments to the running instance over a user-private local socket.
// Only the copy that holds the lock beside the socket listens on it, so two copies started at
// the same moment cannot both take it. The listener answers each message once it has taken it.
class InstanceForwarder : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumMessageBytes = 64 * 1024;

    enum class Start {
        forwarded, // a running copy took the arguments
        listening, // this copy now takes the starts of others
        alone,     // another copy holds the socket but never answered; this one runs without it
    };

    // Default: "<XDG runtime>/tavo.sock".
    explicit InstanceForwarder(QString socketPath = {}, QObject *parent = nullptr);
    ~InstanceForwarder() override;

    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }
    // "<socket>.lock", held by the listening copy for as long as it listens.
    QString lockPath() const { return m_socketPath + QStringLiteral(".lock"); }

    // Hands the arguments to the listening copy or becomes it. A copy that holds the lock but does
    // not answer yet (it is starting) is waited for up to `patienceMs`.
    Start start(const QStringList &arguments, int patienceMs = 10000);
    // The same, asking for the arguments only once a running copy answers: the check can begin
    // before they are known, and a first start never needs them.
    Start startAskingForArguments(const std::function<QStringList()> &arguments, int patienceMs = 10000);
    // One attempt; true when a running copy answered that it took the arguments.
    bool forwardToRunningInstance(const QStringList &arguments, int timeoutMs = 1000) const;
    // Listens when no other copy holds the lock, replacing a socket that a dead copy left behind;
    // false when another copy holds it or the socket cannot be created.
    bool listen();
    bool isListening() const { return m_server != nullptr; }
    // Takes no more starts: the socket goes, then the lock, so a later start can take over.
    void stopListening();

    static QByteArray encode(const QStringList &arguments);
    static std::optional<QStringList> decode(const QByteArray &message);

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    enum class Delivery { taken, nobodyListens, unanswered };
    Delivery deliver(const std::function<QStringList()> &arguments, QDeadlineTimer deadline) const;
    bool takeLock();
    void releaseLock();
    void acceptConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    int m_lockDescriptor = -1;
};
