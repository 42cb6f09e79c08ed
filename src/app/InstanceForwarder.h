#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// A second start hands its arguments to the running instance over a user-private local socket.
class InstanceForwarder : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumMessageBytes = 64 * 1024;

    // Default: "<XDG runtime>/tavo.sock".
    explicit InstanceForwarder(QString socketPath = {}, QObject *parent = nullptr);
    ~InstanceForwarder() override;

    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }

    // Sends the arguments to a running instance; true when one took them.
    bool forwardToRunningInstance(const QStringList &arguments, int timeoutMs = 1000) const;
    // Starts listening (replacing a stale socket); false when the socket cannot be created.
    bool listen();

    static QByteArray encode(const QStringList &arguments);
    static std::optional<QStringList> decode(const QByteArray &message);

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    void acceptConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
