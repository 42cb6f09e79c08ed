#include "app/InstanceForwarder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tavo.instance", QtInfoMsg)

InstanceForwarder::InstanceForwarder(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

InstanceForwarder::~InstanceForwarder() = default;

QString InstanceForwarder::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/tavo.sock");
}

QByteArray InstanceForwarder::encode(const QStringList &arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> InstanceForwarder::decode(const QByteArray &message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

bool InstanceForwarder::forwardToRunningInstance(const QStringList &arguments, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool InstanceForwarder::listen()
{
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // A socket left by a crashed instance: nobody answers it, so it can be replaced.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            qCWarning(lcInstance) << "Cannot listen for other starts:" << m_server->errorString();
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceForwarder::acceptConnection);
    return true;
}

void InstanceForwarder::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Only our own user may hand us arguments.
        struct ucred credentials {};
        socklen_t length = sizeof(credentials);
        if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
            || credentials.uid != getuid()) {
            qCWarning(lcInstance) << "Refused a forwarding peer of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *buffer = new QByteArray;
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > maximumMessageBytes) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const auto arguments = decode(buffer->left(end));
            buffer->clear();
            socket->disconnectFromServer();
            if (arguments)
                emit argumentsReceived(*arguments);
            else
                qCWarning(lcInstance) << "Ignored a malformed forwarding message";
        });
        connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
    }
}
