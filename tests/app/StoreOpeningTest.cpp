/*
 * Starts opening a store with StoreOpening and collects the outcome with take, which either
 * returns the store or throws the reason it could not be opened.
 */
#include "app/StoreOpening.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

namespace {

const QList<StoreModel> models{{QStringLiteral("Tag"), {{QStringLiteral("name"), StoreFieldType::text}}}};

TEST(StoreOpening, HandsTheStoreToTheThreadThatStartedIt)
{
    QTemporaryDir folder;
    // The doc.tavo folder does not exist yet, so opening has to create it too.
    StoreOpening opening(folder.filePath(QStringLiteral("doc.tavo/default.store")), models);
    const std::unique_ptr<ObjectStore> store = opening.take();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->thread(), QThread::currentThread());

    QStringList changed;
    // Without a context object the lambda runs directly inside the emitting call, so the list is
    // filled when save returns.
    QObject::connect(store.get(), &ObjectStore::changed, [&](const QString &model) { changed.append(model); });
    const QUuid id = QUuid::createUuid();
    store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("prod")}});
    EXPECT_EQ(changed, QStringList{QStringLiteral("Tag")});
    EXPECT_EQ(store->fetch(QStringLiteral("Tag"), id)->value(QStringLiteral("name")).toString(), QStringLiteral("prod"));
}

TEST(StoreOpening, PassesOnWhyAStoreCannotBeOpened)
{
    QTemporaryDir folder;
    const QString foreign = folder.filePath(QStringLiteral("foreign.sqlite"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &db), SQLITE_OK);
    // A valid SQLite file with a foreign table: SQLite itself accepts it, so the refusal has to
    // come from the store's own check.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE accounts (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Stands outside the try block, so the error has to arrive through take.
    StoreOpening opening(foreign, models);
    try {
        opening.take();
        ADD_FAILURE() << "a foreign database was taken for a store";
    } catch (const ObjectStoreError &error) {
        EXPECT_NE(std::string(error.what()).find("not a Tavo store"), std::string::npos) << error.what();
    }
}

} // namespace
