/*
 * Ties the C driver's client, collection and cursor handles to unique_ptr, so that each is
 * destroyed with its owner, and defines the session the driver keeps while connected. Collections
 * and cursors hang on the session's client, so they must be gone before it is.
 */
#pragma once

#include "drivers/mongodb/MongoDBDriver.h"

#include <QByteArray>
#include <QString>

#include <mongoc/mongoc.h>

#include <memory>

struct MongoClientDeleter {
    void operator()(mongoc_client_t *client) const { mongoc_client_destroy(client); }
};
using MongoClient = std::unique_ptr<mongoc_client_t, MongoClientDeleter>;

struct MongoCollectionDeleter {
    void operator()(mongoc_collection_t *collection) const { mongoc_collection_destroy(collection); }
};
using MongoCollection = std::unique_ptr<mongoc_collection_t, MongoCollectionDeleter>;

struct MongoCursorDeleter {
    void operator()(mongoc_cursor_t *cursor) const { mongoc_cursor_destroy(cursor); }
};
using MongoCursor = std::unique_ptr<mongoc_cursor_t, MongoCursorDeleter>;

// The open connection: one client and the database the driver works on.
struct MongoDBDriver::Session {
    MongoClient client;
    QString database;

    MongoCollection collection(const QString &name) const
    {
        // Named locals, since constData() points into them and has to stay valid through the call.
        const QByteArray databaseName = database.toUtf8();
        const QByteArray collectionName = name.toUtf8();
        return MongoCollection(
            mongoc_client_get_collection(client.get(), databaseName.constData(), collectionName.constData()));
    }
};
