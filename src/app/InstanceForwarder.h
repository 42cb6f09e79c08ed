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
        alone,     // no private socket, or its holder never answered or is another user's: this one runs without it
    };

    // Default: "<XDG runtime>/tavo.sock". The socket is only made, or written to, in a folder of
    // this user's own (PrivateFiles::isPrivateFolder), and only a listener of this user is handed
    // arguments; otherwise the start runs alone.
    explicit InstanceForwarder(QString socketPath = {}, QObject *parent = nullptr);
    ~InstanceForwarder() override;

    // Empty when the runtime folder is missing or not private.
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
    // refused: the folder is not private or another user listens; nothing was written.
    enum class Delivery { taken, nobodyListens, unanswered, refused };
    Delivery deliver(const std::function<QStringList()> &arguments, QDeadlineTimer deadline) const;
    bool inPrivateFolder() const;
    bool takeLock();
    void releaseLock();
    void acceptConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    int m_lockDescriptor = -1;
};
