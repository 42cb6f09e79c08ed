/*
 * Drives the in-process test server through a real libmongoc client. A ping must succeed, then an
 * unknown command, a drop of a missing collection and five unsupported aggregates must fail with
 * set codes, mostly with set messages too. At the end the server's own record of received commands
 * is compared with what was sent, so adding a command here also means extending that list.
 */
#include "support/mongodb/MongoTestSupport.h"
#include "support/mongodb/MongoWireTestServer.h"

#include <gtest/gtest.h>

#include <mongoc/mongoc.h>

// The server against libmongoc directly: handshake, errors as a real server words them.
TEST(MongoWireTestServer, AnswersLibmongocWithRealReplies)
{
    // libmongoc must be initialised before any other call into it.
    mongoc_init();
    MongoWireTestServer server;
    const QByteArray uri = server.uri().toUtf8();
    mongoc_client_t *client = mongoc_client_new(uri.constData());
    ASSERT_NE(client, nullptr);
    // With error API version 2, libmongoc reports server errors in a domain of their own, with the
    // server's code, which the checks below compare.
    mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);

    bson_error_t error;
    // mongoc_client_command_simple initialises the reply on failure as well as on success, so each
    // call is followed by bson_destroy before the variable is reused; skipping one would leak.
    bson_t reply;
    BsonDocument ping(BCON_NEW("ping", BCON_INT32(1)));
    EXPECT_TRUE(mongoc_client_command_simple(client, "admin", ping.get(), nullptr, &reply, &error)) << error.message;
    bson_destroy(&reply);

    BsonDocument unknown(BCON_NEW("frobnicate", BCON_INT32(1)));
    EXPECT_FALSE(mongoc_client_command_simple(client, "testdb", unknown.get(), nullptr, &reply, &error));
    bson_destroy(&reply);
    EXPECT_EQ(error.code, 59u);
    EXPECT_STREQ(error.message, "no such command: 'frobnicate'");

    BsonDocument drop(BCON_NEW("drop", BCON_UTF8("nothing")));
    EXPECT_FALSE(mongoc_client_command_simple(client, "testdb", drop.get(), nullptr, &reply, &error));
    bson_destroy(&reply);
    EXPECT_EQ(error.code, 26u);

    // Aggregates run $match and $group only, and only with a cursor.
    const struct {
        // The fourth entry names two stages that are each supported, but puts them in one object,
        // so it is refused for its shape. The last has no stage to object to and fails for lack of
        // a cursor alone.
        const char *command;
        uint32_t code;
        const char *message;
    } refusedAggregates[] = {
        {R"({"aggregate": "c", "pipeline": [{"$project": {"a": 1}}], "cursor": {}})", 2u,
         "the test server does not run the $project stage"},
        {R"({"aggregate": "c", "pipeline": [{"$group": {"_id": "$a", "n": {"$sum": 1}}}], "cursor": {}})", 2u,
         "the test server groups by a constant _id only"},
        {R"({"aggregate": "c", "pipeline": [{"$group": {"_id": 1, "n": {"$avg": "$a"}}}], "cursor": {}})", 2u,
         "the test server groups with {$sum: <integer>} only"},
        {R"({"aggregate": "c", "pipeline": [{"$match": {}, "$group": {"_id": 1}}], "cursor": {}})", 40323u,
         "A pipeline stage object must contain exactly one field."},
        {R"({"aggregate": "c", "pipeline": []})", 9u,
         "The 'cursor' option is required, except for aggregate with the explain argument"},
    };
    for (const auto &refused : refusedAggregates) {
        const BsonDocument command = libbsonDocument(refused.command);
        EXPECT_FALSE(mongoc_client_command_simple(client, "testdb", command.get(), nullptr, &reply, &error));
        bson_destroy(&reply);
        EXPECT_EQ(error.code, refused.code) << refused.command;
        EXPECT_STREQ(error.message, refused.message);
    }

    mongoc_client_destroy(client);
    const QStringList names = server.commandNames();
    // Refused commands are recorded too, in order of arrival, with one "aggregate" for each table
    // row. The handshake does not appear in this list, though commands() finds it by name.
    EXPECT_EQ(names, (QStringList{"ping", "frobnicate", "drop", "aggregate", "aggregate", "aggregate", "aggregate",
                                  "aggregate"}));
    // Either spelling of the handshake satisfies this; it fails only when neither arrived.
    EXPECT_FALSE(server.commands("isMaster").empty() && server.commands("hello").empty());
}
