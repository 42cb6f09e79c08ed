#include "app/InstanceForwarder.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcInstance, "tavo.instance", QtInfoMsg)

InstanceForwarder::InstanceForwarder(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

InstanceForwarder::~InstanceForwarder()
{
    stopListening();
}

QString InstanceForwarder::defaultSocketPath()
{
    // Qt falls back to a folder of its own in the temporary one; neither may be shared.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!PrivateFiles::isPrivateFolder(folder))
        return {};
    return folder + QStringLiteral("/tavo.sock");
}

bool InstanceForwarder::inPrivateFolder() const
{
    return !m_socketPath.isEmpty() && PrivateFiles::isPrivateFolder(QFileInfo(m_socketPath).absolutePath());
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

namespace {
const QByteArray takenReply = QByteArrayLiteral("ok\n");

// The process at the other end of a local socket runs as this user: for a connected socket, the
// one that listens; for an accepted one, the one that connected.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    return getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
           && credentials.uid == geteuid();
}
} // namespace

InstanceForwarder::Delivery InstanceForwarder::deliver(const std::function<QStringList()> &arguments,
                                                      QDeadlineTimer deadline) const
{
    if (!inPrivateFolder())
        return Delivery::refused;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(qMin<qint64>(deadline.remainingTime(), 1000))))
        return Delivery::nobodyListens;
    // The arguments may hold a sign-in's code: they go to no other account.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return Delivery::refused;
    }
    socket.write(encode(arguments()));
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return socket.state() == QLocalSocket::UnconnectedState ? Delivery::nobodyListens : Delivery::unanswered;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // Closed without an answer: the copy is going away and took nothing.
            return socket.state() == QLocalSocket::UnconnectedState ? Delivery::nobodyListens : Delivery::unanswered;
        }
        reply += socket.readAll();
    }
    return reply.startsWith(takenReply) ? Delivery::taken : Delivery::nobodyListens;
}

bool InstanceForwarder::forwardToRunningInstance(const QStringList &arguments, int timeoutMs) const
{
    return deliver([&arguments] { return arguments; }, QDeadlineTimer(timeoutMs)) == Delivery::taken;
}

InstanceForwarder::Start InstanceForwarder::start(const QStringList &arguments, int patienceMs)
{
    return startAskingForArguments([&arguments] { return arguments; }, patienceMs);
}

InstanceForwarder::Start InstanceForwarder::startAskingForArguments(const std::function<QStringList()> &arguments,
                                                                    int patienceMs)
{
    const QDeadlineTimer deadline(patienceMs);
    if (!inPrivateFolder()) {
        qCWarning(lcInstance) << "No folder of this user's own for the forwarding socket; starting without it";
        return Start::alone;
    }
    for (;;) {
        switch (deliver(arguments, deadline)) {
        case Delivery::taken:
            return Start::forwarded;
        case Delivery::refused:
            qCWarning(lcInstance) << "The forwarding socket is another user's; starting without it";
            return Start::alone;
        case Delivery::unanswered:
            // Sent but never confirmed: sending again could open the files twice.
            if (listen())
                return Start::listening;
            qCWarning(lcInstance) << "The running copy does not answer; starting without the forwarding socket";
            return Start::alone;
        case Delivery::nobodyListens:
            break;
        }
        if (listen())
            return Start::listening;
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "Another copy holds the forwarding socket but never answered; starting without it";
            return Start::alone;
        }
        // The lock holder is still starting: it listens in a moment.
        QThread::msleep(20);
    }
}

bool InstanceForwarder::takeLock()
{
    if (m_lockDescriptor >= 0)
        return true;
    const int descriptor = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        qCWarning(lcInstance) << "Cannot open the forwarding lock:" << strerror(errno);
        return false;
    }
    // The kernel drops the lock with its holder, so a crashed copy never keeps it.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return false;
    }
    m_lockDescriptor = descriptor;
    return true;
}

void InstanceForwarder::releaseLock()
{
    if (m_lockDescriptor < 0)
        return;
    // The file stays: removing it would let two copies lock different files of the same name.
    ::flock(m_lockDescriptor, LOCK_UN);
    ::close(m_lockDescriptor);
    m_lockDescriptor = -1;
}

bool InstanceForwarder::listen()
{
    if (m_server)
        return true;
    if (!inPrivateFolder() || !takeLock())
        return false;
    // Holding the lock, any socket file left is a dead copy's: nobody answers it.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcInstance) << "Cannot listen for other starts:" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        releaseLock();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceForwarder::acceptConnection);
    return true;
}

void InstanceForwarder::stopListening()
{
    if (m_server) {
        // Closing removes the socket file; only then may another copy take the lock.
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    releaseLock();
}

void InstanceForwarder::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Only our own user may hand us arguments.
        if (!peerIsThisUser(socket->socketDescriptor())) {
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
            if (!arguments) {
                qCWarning(lcInstance) << "Ignored a malformed forwarding message";
                socket->disconnectFromServer();
                return;
            }
            // Answered first: whatever the arguments open may run a while.
            socket->write(takenReply);
            socket->flush();
            socket->disconnectFromServer();
            emit argumentsReceived(*arguments);
        });
        connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
    }
}
