#pragma once

#include "drivers/mongodb/ExtendedJSON.h"

#include <QString>
#include <QStringList>

#include <bson/bson.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A small MongoDB server for the driver and interface tests: it speaks the wire protocol on a free loopback
// port (the OP_QUERY handshake and OP_MSG), keeps documents in memory and answers the commands
// the driver sends as a real server would, error replies included. Every command it receives
// is recorded so tests can check what was sent. A find or aggregate holding $where or $function
// stands for a script that never ends: it runs until its maxTimeMS passes or killSessions names its
// session, and fails as a real server then fails (or after 10 seconds, so that a test never hangs).
class MongoWireTestServer {
public:
    MongoWireTestServer();
    ~MongoWireTestServer();
    MongoWireTestServer(const MongoWireTestServer &) = delete;
    MongoWireTestServer &operator=(const MongoWireTestServer &) = delete;

    int port() const { return m_port; }
    // mongodb://127.0.0.1:<port>/<database>
    QString uri(const QString &database = QStringLiteral("testdb")) const;

    // Recorded command bodies (document sequences merged in), oldest first.
    std::vector<BsonDocument> commands(const std::string &name) const;
    QStringList commandNames() const; // without the handshakes and monitoring hellos
    void clearCommands();

    // Direct access to the stored data.
    void createCollection(const std::string &database, const std::string &collection);
    void insertJSON(const std::string &database, const std::string &collection, const QString &extendedJSON);
    std::vector<BsonDocument> documents(const std::string &database, const std::string &collection) const;
    QStringList collectionNames(const std::string &database) const;
    QStringList databaseNames() const;

    // The buildInfo reply carries this version; nullopt leaves "version" out.
    void setBuildInfoVersion(std::optional<std::string> version);

private:
    struct Cursor {
        std::string ns;
        std::vector<BsonDocument> remaining;
    };
    using Collection = std::vector<BsonDocument>;
    using Database = std::map<std::string, Collection>;

    void acceptLoop();
    void serve(int socket);
    BsonDocument handle(const bson_t *command);
    BsonDocument handleFind(const std::string &database, const bson_t *command);
    BsonDocument handleAggregate(const std::string &database, const bson_t *command);
    BsonDocument handleGetMore(const std::string &database, const bson_t *command);
    BsonDocument handleInsert(const std::string &database, const bson_t *command);
    BsonDocument handleUpdate(const std::string &database, const bson_t *command);
    BsonDocument handleDelete(const std::string &database, const bson_t *command);
    BsonDocument handleListCollections(const std::string &database, const bson_t *command);
    BsonDocument helloReply();
    // Waits, letting other connections be served, until the command's time or session ends.
    BsonDocument runUntilInterrupted(const bson_t *command, std::unique_lock<std::mutex> &lock);
    BsonDocument cursorReply(const std::string &ns, std::vector<BsonDocument> documents, int64_t batchSize,
                             bool first);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_interrupted;
    std::vector<BsonDocument> m_killedSessions;
    std::vector<std::thread> m_connectionThreads;
    std::vector<int> m_connections;
    std::vector<BsonDocument> m_commands;
    std::map<std::string, Database> m_databases;
    std::map<int64_t, Cursor> m_cursors;
    int64_t m_nextCursor = 1000;
    int m_nextConnectionId = 1;
    std::optional<std::string> m_buildInfoVersion = std::string("6.0.5");
};
