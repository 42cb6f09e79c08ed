// A scripted server that speaks just enough of the MySQL protocol to accept a login, and
// offers no TLS: what the driver does when TLS is required, preferred or off. It can also
// ask for the clear-text password method, in its greeting and again after the login.
#include "drivers/mysql/MySQLDriver.h"
#include "support/Failure.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

class NoTLSServer {
public:
    enum class Method { nativePassword, clearText };

    explicit NoTLSServer(Method method = Method::nativePassword) : m_method(method)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at 0, so the system picks a free one, and getsockname reads it back for
        // the tests' URLs.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the listener set up above.
        m_thread = std::thread([this] { serve(); });
    }

    // The shutdown wakes the thread out of accept, whose failure ends serve(); otherwise the join
    // would keep waiting. It does not touch an accepted connection, so clients must be gone first:
    // one still connected holds the thread in readPacket().
    ~NoTLSServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    int port() const { return m_port; }
    int logins() const { return m_logins; }
    // Every byte the clients sent.
    std::string received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Puts a three-byte length, low byte first, and the sequence number before the payload: 7
    // bytes sent as number 2 start with 07 00 00 02. MSG_NOSIGNAL makes a send to a client that
    // hung up fail instead of raising SIGPIPE, which would end the test process.
    static void sendPacket(int fd, unsigned char sequence, const std::string &payload)
    {
        std::string packet;
        packet.push_back(char(payload.size() & 0xff));
        packet.push_back(char((payload.size() >> 8) & 0xff));
        packet.push_back(char((payload.size() >> 16) & 0xff));
        packet.push_back(char(sequence));
        packet += payload;
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    }

    // Gives false once the client has closed or sent less than its header announced; a payload cut
    // short is still recorded, filled up with null bytes.
    bool readPacket(int fd, std::string *payload)
    {
        unsigned char header[4];
        if (::recv(fd, header, 4, MSG_WAITALL) != 4)
            return false;
        const size_t size = header[0] | (header[1] << 8) | (header[2] << 16);
        payload->assign(size, '\0');
        const bool complete = size == 0 || ::recv(fd, payload->data(), size, MSG_WAITALL) == ssize_t(size);
        // Locked only after the blocking reads, so received() never waits for a client to send.
        std::lock_guard lock(m_mutex);
        m_received.append(reinterpret_cast<const char *>(header), 4).append(*payload);
        return complete;
    }

    // Serves one client at a time: a second one gets its greeting only after the first has quit or
    // closed.
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // Protocol 10 greeting; capabilities without CLIENT_SSL (0x800).
            const unsigned int capabilities = 0x1 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x80000;
            std::string greeting;
            greeting.push_back(10);
            greeting += std::string("5.5.5-10.11.0-NoTLS") + '\0';
            // The length is passed because the constructor would otherwise stop at the first null
            // byte and send one byte of the four-byte connection id.
            greeting += std::string("\x01\x00\x00\x00", 4);
            greeting += "abcdefgh";
            greeting.push_back(0);
            // The protocol splits the flags in two halves: 0x8a209 goes out as 09 a2 here and as
            // 08 00 after the character set and status.
            greeting.push_back(char(capabilities & 0xff));
            greeting.push_back(char((capabilities >> 8) & 0xff));
            greeting.push_back(0x21);
            greeting += std::string("\x02\x00", 2);
            greeting.push_back(char((capabilities >> 16) & 0xff));
            greeting.push_back(char((capabilities >> 24) & 0xff));
            // Length of the whole scramble: the 8 bytes above, the 12 below and the closing null.
            greeting.push_back(21);
            greeting += std::string(10, '\0');
            greeting += std::string("ijklmnopqrst") + '\0';
            greeting += std::string(m_method == Method::clearText ? "mysql_clear_password" : "mysql_native_password") + '\0';
            sendPacket(fd, 0, greeting);
            std::string login;
            // The fixed part of a login takes 32 bytes and the user name follows it, so only a
            // longer packet counts. A client that hangs up after the greeting goes straight to the
            // close.
            if (readPacket(fd, &login) && login.size() > 32) {
                ++m_logins;
                unsigned char sequence = 2;
                if (m_method == Method::clearText) {
                    // Switch to the clear-text method whatever the client chose; it answers with
                    // the password itself.
                    static const char switchRequest[] = "\xfemysql_clear_password";
                    // sizeof counts the literal's closing null, which ends the method name in the
                    // packet.
                    sendPacket(fd, sequence, std::string(switchRequest, sizeof switchRequest));
                    std::string password;
                    readPacket(fd, &password);
                    // The switch request was number 2 and the client's answer 3, so the OK that
                    // follows is 4.
                    sequence += 2;
                }
                sendPacket(fd, sequence, std::string("\x00\x00\x00\x02\x00\x00\x00", 7));
                std::string ignored;
                while (readPacket(fd, &ignored)) {
                    if (!ignored.empty() && ignored[0] == 0x01)
                        break; // COM_QUIT
                    // Each command starts its numbering at 0, so its answer is 1. Whatever the
                    // command, the answer is an OK without rows.
                    sendPacket(fd, 1, std::string("\x00\x00\x00\x02\x00\x00\x00", 7));
                }
            }
            ::close(fd);
        }
    }

    Method m_method;
    int m_listener = -1;
    int m_port = 0;
    // Raised on the server's thread and read on the test's, hence atomic.
    std::atomic<int> m_logins = 0;
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

const std::string password = "pw-4f9c1e";

// The query is appended as it stands, so it brings its own question mark or is empty.
QString url(int port, const QString &query)
{
    return QStringLiteral("mysql://ann:") + QString::fromStdString(password) + QStringLiteral("@127.0.0.1:") + QString::number(port) + QStringLiteral("/db") + query;
}

} // namespace

// With TLS required nothing of the login goes out in the clear: the connection is refused
// when the server offers no TLS, even when it asks for the password in clear text.
TEST(MySQLNoTLSServer, RequiredTLSRefusesBeforeTheLogin)
{
    for (const NoTLSServer::Method method : {NoTLSServer::Method::nativePassword, NoTLSServer::Method::clearText}) {
        NoTLSServer server(method);
        for (const char *mode : {"require", "REQUIRED", "verify-ca", "verify-full"}) {
            SCOPED_TRACE(mode);
            MySQLDriver driver;
            {
                const DatabaseError error = databaseErrorOf([&] { driver.connect(url(server.port(), QStringLiteral("?sslmode=") + mode)); });
                EXPECT_EQ(error.code, DatabaseError::Code::connectionFailed);
                EXPECT_TRUE(error.message.contains("TLS is required")) << error.message.toStdString();
            }
            EXPECT_FALSE(driver.currentDatabase());
        }
        EXPECT_EQ(server.logins(), 0);
        EXPECT_EQ(server.received().find(password), std::string::npos);
        // A login carries the user name readable even where the password is hashed, so this also
        // catches a login the password search would miss.
        EXPECT_EQ(server.received().find("ann"), std::string::npos);
    }
}

TEST(MySQLNoTLSServer, PreferredAndDisabledConnectInTheClear)
{
    NoTLSServer server;
    MySQLDriver preferred;
    EXPECT_EQ(preferred.connect(url(server.port(), QString())).name, "db");
    // The server's thread stays with this client until it quits; without this the next connect
    // would get no greeting.
    preferred.disconnect();
    MySQLDriver disabled;
    disabled.connect(url(server.port(), "?sslmode=disable"));
    disabled.disconnect();
    // The count is settled by now: the server raises it before it sends the OK that lets a connect
    // finish.
    EXPECT_EQ(server.logins(), 2);
}
