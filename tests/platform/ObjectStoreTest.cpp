/*
 * Tests a record store kept in one SQLite file: saving and querying typed fields, change tracking,
 * transactions, schema migration, first creation and the refusal of unusable files. Most tests
 * open the store through the fixture, work through its public calls and often reopen the same path
 * to see what reached the file. Where the store's own view is not enough, they go round it, with
 * plain SQLite statements, raw file bytes or a file system wrapper that counts syncs. Such changes
 * to the file are made while no store has it open.
 */
#include "platform/ObjectStore.h"
#include "support/Caught.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace {

// Has a field of every type the tests save. The id is not listed, because the store adds it to
// every model and refuses a model that declares its own. Saves leave updatedAt to the store, which
// fills it in.
StoreModel noteModel()
{
    return {QStringLiteral("Note"),
            {{QStringLiteral("title"), StoreFieldType::text},
             {QStringLiteral("count"), StoreFieldType::integer},
             {QStringLiteral("score"), StoreFieldType::real},
             {QStringLiteral("pinned"), StoreFieldType::boolean},
             {QStringLiteral("createdAt"), StoreFieldType::date},
             {QStringLiteral("updatedAt"), StoreFieldType::date},
             {QStringLiteral("ownerId"), StoreFieldType::uuid},
             {QStringLiteral("payload"), StoreFieldType::blob},
             {QStringLiteral("config"), StoreFieldType::json},
             // SQL keywords are fine as names.
             {QStringLiteral("order"), StoreFieldType::integer}}};
}

StoreModel tagModel()
{
    return {QStringLiteral("Tag"), {{QStringLiteral("name"), StoreFieldType::text}}};
}

// Runs one statement against the store file behind the store's back.
void rawExecute(const QString &path, const char *sql)
{
    // An ASSERT ends only the function it stands in, so after a failure here the calling test goes
    // on.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed, and the result is checked last so
    // that a failed statement still closes the connection.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << message;
}

// Opens a store and closes it again, and returns the error's text, or an empty string if opening
// worked. A successful call may therefore have changed the file, for instance by building it anew.
std::string openFailure(const QString &path, const QList<StoreModel> &models)
{
    const std::optional<ObjectStoreError> error = caught<ObjectStoreError>([&] { ObjectStore store(path, models); });
    return error ? error->what() : std::string();
}

// While it lives, SQLite's default file system counts the syncs of every file it opens.
class SyncCountingFileSystem {
public:
    // Registers a copy of the default file system as the new default. Files opened earlier are not
    // counted, so it must exist before the store is opened, and it must outlive the store, whose
    // open files go on using it.
    SyncCountingFileSystem()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_count = 0;
        m_vfs = *s_base;
        m_vfs.zName = "sync-counting";
        // SQLite allocates this many bytes for each file handle. They have to hold the wrapper
        // and, right behind it, the real file system's own handle.
        m_vfs.szOsFile = int(sizeof(CountedFile)) + s_base->szOsFile;
        m_vfs.xOpen = &SyncCountingFileSystem::openFile;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncCountingFileSystem()
    {
        // The original stayed registered all along; registering it again only makes it the default
        // once more.
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    int syncs() const { return s_count; }

private:
    // SQLite sees this as a plain sqlite3_file, so base must stay the first member for the casts
    // to hold.
    struct CountedFile {
        sqlite3_file base;
        sqlite3_file *real;
    };
    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<CountedFile *>(file)->real; }
    // Opens the real file in the space behind the wrapper, then gives SQLite a method table that
    // passes every call on to it. Each method has to be replaced: one left over from the copied
    // table would get the wrapper's pointer and take it for its own handle.
    static int openFile(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *counted = reinterpret_cast<CountedFile *>(file);
        counted->real = reinterpret_cast<sqlite3_file *>(counted + 1);
        const int result = s_base->xOpen(s_base, name, counted->real, flags, outFlags);
        // SQLite closes a handle whenever its methods are set, even if opening failed. So the
        // wrapper's methods follow the real file's and not the result code.
        if (counted->real->pMethods) {
            s_methods = *counted->real->pMethods;
            s_methods.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
            s_methods.xRead = [](sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), data, amount, offset);
            };
            s_methods.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xWrite(real(f), data, amount, offset);
            };
            s_methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
            // The one method that does more than pass the call on. The sync itself still takes
            // place.
            s_methods.xSync = [](sqlite3_file *f, int syncFlags) {
                ++s_count;
                return real(f)->pMethods->xSync(real(f), syncFlags);
            };
            s_methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); };
            s_methods.xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            s_methods.xUnlock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            s_methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            s_methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            s_methods.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            s_methods.xDeviceCharacteristics = [](sqlite3_file *f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            s_methods.xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            };
            s_methods.xShmLock = [](sqlite3_file *f, int offset, int n, int lockFlags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, lockFlags);
            };
            s_methods.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
            s_methods.xShmUnmap = [](sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
            s_methods.xFetch = [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
                return real(f)->pMethods->xFetch(real(f), offset, amount, out);
            };
            s_methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
                return real(f)->pMethods->xUnfetch(real(f), offset, page);
            };
            file->pMethods = &s_methods;
        } else {
            file->pMethods = nullptr;
        }
        return result;
    }

    sqlite3_vfs m_vfs{};
    // Static because SQLite calls plain functions that carry no object. Two instances at once
    // would share the counter and the base, so only one may live at a time.
    static inline sqlite3_vfs *s_base = nullptr;
    static inline sqlite3_io_methods s_methods{};
    static inline int s_count = 0;
};

} // namespace

class ObjectStoreTest : public testing::Test {
protected:
    QTemporaryDir folder;
    // The doc.tavo folder does not exist when a test starts, so the first opening has to create
    // it.
    QString path() const { return folder.filePath(QStringLiteral("doc.tavo/default.store")); }
    // Every call makes a new store on the same path, which is how the tests reopen it or open it
    // with other models.
    std::unique_ptr<ObjectStore> open(const QList<StoreModel> &models = {noteModel(), tagModel()}) const
    {
        return std::make_unique<ObjectStore>(path(), models);
    }
};

TEST_F(ObjectStoreTest, SavesEveryFieldTypeAndReadsItBackAfterReopening)
{
    const QUuid id = QUuid::createUuid();
    const QUuid owner = QUuid::createUuid();
    const QDateTime created = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone::utc());
    // The values are picked to break a careless conversion. The count is -(2^53 + 1), which a
    // double cannot hold exactly; the title has both kinds of quote and SQL in it; the payload
    // starts with a zero byte, so its length, 9, is given.
    const StoreRecord record{{QStringLiteral("id"), id},
                             {QStringLiteral("title"), QStringLiteral("Grüße ' \" ; DROP TABLE Note")},
                             {QStringLiteral("count"), qint64(-9007199254740993LL)},
                             {QStringLiteral("score"), 0.1},
                             {QStringLiteral("pinned"), true},
                             {QStringLiteral("createdAt"), created},
                             {QStringLiteral("ownerId"), owner},
                             {QStringLiteral("payload"), QByteArray("\0\1\2binary", 9)},
                             {QStringLiteral("config"), QStringLiteral(R"({"a":[1,2]})")},
                             {QStringLiteral("order"), 3}};
    // The millisecond of slack keeps the later comparison true should a stored time lose its
    // fraction of a millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    {
        // The block closes this store, so the fetch below reads from the file and not from
        // anything held in memory.
        auto store = open();
        int changes = 0;
        QObject::connect(store.get(), &ObjectStore::changed, [&](const QString &model) {
            EXPECT_EQ(model, QStringLiteral("Note"));
            ++changes;
        });
        store->save(QStringLiteral("Note"), record);
        EXPECT_EQ(changes, 1);
    }
    ASSERT_TRUE(QFile::exists(path()));

    auto store = open();
    const auto fetched = store->fetch(QStringLiteral("Note"), id);
    ASSERT_TRUE(fetched.has_value());
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        // The order was saved as an int but integers come back as 64-bit values, so it is compared
        // by value.
        if (it.key() == QStringLiteral("order"))
            EXPECT_EQ(fetched->value(it.key()).toLongLong(), 3);
        else
            EXPECT_EQ(fetched->value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(fetched->value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    const QDateTime updated = fetched->value(QStringLiteral("updatedAt")).toDateTime();
    EXPECT_GE(updated, before) << "updatedAt is set on save";
    EXPECT_LE(updated, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(store->fetch(QStringLiteral("Note"), QUuid::createUuid()).has_value());
    EXPECT_TRUE(store->fetchAll(QStringLiteral("Tag")).isEmpty());
}

TEST_F(ObjectStoreTest, UpdatesKeepLeftOutFieldsAndNullsClear)
{
    auto store = open();
    const QUuid id = QUuid::createUuid();
    store->save(QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("a")},
                                         {QStringLiteral("count"), 1}});
    const QDateTime firstUpdate = store->fetch(QStringLiteral("Note"), id)->value(QStringLiteral("updatedAt")).toDateTime();

    // Three cases in one update: title is left out and keeps "a", count is replaced, and score is
    // given as null. A null field is missing from the fetched record, not present with an empty
    // value.
    store->save(QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("count"), 2},
                                         {QStringLiteral("score"), QVariant()}});
    const StoreRecord updated = *store->fetch(QStringLiteral("Note"), id);
    EXPECT_EQ(updated.value(QStringLiteral("title")).toString(), QStringLiteral("a"));
    EXPECT_EQ(updated.value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_FALSE(updated.contains(QStringLiteral("score")));
    EXPECT_GE(updated.value(QStringLiteral("updatedAt")).toDateTime(), firstUpdate);

    store->save(QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("title"), QVariant()}});
    EXPECT_FALSE(store->fetch(QStringLiteral("Note"), id)->contains(QStringLiteral("title")));
    // Three saves with the same id still make one record.
    EXPECT_EQ(store->fetchAll(QStringLiteral("Note")).size(), 1);
}

TEST_F(ObjectStoreTest, FetchAndRemoveWhereMatchFieldsExactly)
{
    auto store = open();
    const QUuid owner = QUuid::createUuid();
    QList<QUuid> ids;
    // Gives the five records distinct patterns: count runs 0, 1, 0, 1, 0, the first two are
    // pinned, and all but the last have the owner. A query for count 1 must thus find records 1
    // and 3.
    for (int i = 0; i < 5; ++i) {
        ids.append(QUuid::createUuid());
        StoreRecord record{{QStringLiteral("id"), ids.last()}, {QStringLiteral("count"), i % 2},
                           {QStringLiteral("pinned"), i < 2}};
        if (i != 4)
            record.insert(QStringLiteral("ownerId"), owner);
        store->save(QStringLiteral("Note"), record);
    }
    const auto idsOf = [](const QList<StoreRecord> &records) {
        QList<QUuid> result;
        for (const StoreRecord &record : records)
            result.append(record.value(QStringLiteral("id")).toUuid());
        return result;
    };
    EXPECT_EQ(idsOf(store->fetchAll(QStringLiteral("Note"))), ids) << "records come in saving order";
    EXPECT_EQ(idsOf(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("count"), 1)), (QList{ids[1], ids[3]}));
    EXPECT_EQ(idsOf(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("pinned"), true)), (QList{ids[0], ids[1]}));
    EXPECT_EQ(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("ownerId"), owner).size(), 4);
    // A UUID field also matches the UUID's text form.
    EXPECT_EQ(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("ownerId"), owner.toString()).size(), 4);
    // A null value finds the records where the field is not set. In plain SQL a comparison with
    // NULL matches nothing, so this needs its own condition.
    EXPECT_EQ(idsOf(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("ownerId"), QVariant())), QList{ids[4]});
    EXPECT_EQ(idsOf(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("id"), ids[2])), QList{ids[2]});

    int changes = 0;
    QObject::connect(store.get(), &ObjectStore::changed, [&] { ++changes; });
    store->remove(QStringLiteral("Note"), ids[0]);
    store->remove(QStringLiteral("Note"), ids[0]); // already gone: no change
    EXPECT_FALSE(store->fetch(QStringLiteral("Note"), ids[0]).has_value());
    EXPECT_EQ(store->removeWhere(QStringLiteral("Note"), QStringLiteral("ownerId"), owner), 3);
    EXPECT_EQ(store->removeWhere(QStringLiteral("Note"), QStringLiteral("ownerId"), owner), 0);
    // Two of the four calls changed something: the first removal by id, and the removal by owner
    // that took the 3 records left of 4. Calls that match nothing do not signal.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(idsOf(store->fetchAll(QStringLiteral("Note"))), QList{ids[4]});
}

TEST_F(ObjectStoreTest, FetchFieldsWhereReadsOnlyTheChosenFields)
{
    auto store = open();
    const QString note = QStringLiteral("Note");
    // Eight mebibytes in each record make it costly to read a payload that nobody asked for. The
    // exact comparisons below show that it is not in the results.
    const QByteArray large(8 * 1024 * 1024, 'x');
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        ids.append(QUuid::createUuid());
        StoreRecord record{{QStringLiteral("id"), ids.last()}, {QStringLiteral("count"), i % 2},
                           {QStringLiteral("payload"), large}, {QStringLiteral("config"), QStringLiteral("{}")}};
        if (i != 3)
            record.insert(QStringLiteral("title"), QStringLiteral("note %1").arg(i));
        store->save(note, record);
    }

    const QList<StoreRecord> titled =
        store->fetchFieldsWhere(note, {QStringLiteral("title"), QStringLiteral("id")}, QStringLiteral("count"), 1);
    ASSERT_EQ(titled.size(), 2);
    // The id comes first in neither the request nor its meaning: it is part of the result whether
    // asked for or not, as the empty field list below shows.
    EXPECT_EQ(titled[0], (StoreRecord{{QStringLiteral("id"), ids[1]}, {QStringLiteral("title"), QStringLiteral("note 1")}}));
    // A field stored as NULL is left out, as fetchWhere does.
    EXPECT_EQ(titled[1], (StoreRecord{{QStringLiteral("id"), ids[3]}}));

    const QList<StoreRecord> bare = store->fetchFieldsWhere(note, {}, QStringLiteral("count"), 0);
    ASSERT_EQ(bare.size(), 2);
    EXPECT_EQ(bare[0], (StoreRecord{{QStringLiteral("id"), ids[0]}}));
    EXPECT_EQ(bare[1], (StoreRecord{{QStringLiteral("id"), ids[2]}}));

    // This name would close a quoted column name and add a second column. It must be refused as a
    // field the model does not have, before it becomes part of a statement.
    EXPECT_THROW(store->fetchFieldsWhere(note, {QStringLiteral("title\", payload")}, QStringLiteral("count"), 0),
                 ObjectStoreError);
    EXPECT_THROW(store->fetchFieldsWhere(note, {QStringLiteral("title")}, QStringLiteral("missing"), 0), ObjectStoreError);
}

TEST_F(ObjectStoreTest, ChangedSinceNamesEveryWrittenIdAndGivesUpAfterARemovalByField)
{
    auto store = open();
    const QString note = QStringLiteral("Note");
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        ids.append(QUuid::createUuid());
        store->save(note, {{QStringLiteral("id"), ids.last()}, {QStringLiteral("count"), i}});
    }
    const QUuid tag = QUuid::createUuid();
    // Saves the id alone. No listed field changes, yet the record counts as written.
    const auto save = [&](const QUuid &id) { store->save(note, {{QStringLiteral("id"), id}}); };
    const QUuid added = QUuid::createUuid();
    // In noteChanges an empty set means that nothing was written, while nullopt means that the
    // store cannot name the records and the caller has to read everything again.
    const struct {
        const char *name;
        std::function<void()> writes;
        std::optional<QSet<QUuid>> noteChanges;
    } cases[] = {
        {"nothing written", [] {}, QSet<QUuid>{}},
        {"one saved", [&] { save(ids[1]); }, QSet<QUuid>{ids[1]}},
        {"saved twice and another added", [&] { save(ids[2]); save(ids[2]); save(added); },
         QSet<QUuid>{ids[2], added}},
        {"one removed", [&] { store->remove(note, ids[0]); }, QSet<QUuid>{ids[0]}},
        {"a missing one removed", [&] { store->remove(note, QUuid::createUuid()); }, QSet<QUuid>{}},
        {"another model written", [&] { store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), tag}}); },
         QSet<QUuid>{}},
        {"a rolled-back save", [&] {
             try {
                 store->transaction([&] {
                     // The undone save is still expected in the answer. Naming a record too many
                     // costs the caller a needless read, while leaving one out would leave it with
                     // old data.
                     save(ids[3]);
                     throw ObjectStoreError(QStringLiteral("undo"));
                 });
             } catch (const ObjectStoreError &) {
             }
         }, QSet<QUuid>{ids[3]}},
        {"a removal by field", [&] { store->removeWhere(note, QStringLiteral("count"), 1); }, std::nullopt},
    };
    // The rows run in order on one store, so each starts from what the earlier ones left. The
    // removal by field still finds ids[1], whose count stays 1 because the save above it gave only
    // the id.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the writes: the answer covers what came after this count, so a caller must
        // note the count before it reads, not after.
        const quint64 before = store->revision();
        c.writes();
        EXPECT_EQ(store->changedSince(note, before), c.noteChanges);
        EXPECT_EQ(store->changedSince(note, store->revision()), QSet<QUuid>{}) << "nothing after the latest count";
    }
    // Counting from 0 covers the store's whole life. The removal by field in Note does not spoil
    // the answer for Tag.
    EXPECT_EQ(store->changedSince(QStringLiteral("Tag"), 0), QSet<QUuid>{tag});
    EXPECT_THROW(store->changedSince(QStringLiteral("Missing"), 0), ObjectStoreError);
}

TEST_F(ObjectStoreTest, FetchAmongAndFetchIdsKeepStoreOrder)
{
    auto store = open();
    const QString note = QStringLiteral("Note");
    QList<QUuid> ids;
    // More ids than SQLite binds in one statement.
    for (int i = 0; i < 40000; ++i)
        ids.append(QUuid::createUuid());
    // One transaction for all the saves, so that 40000 records do not mean 40000 commits.
    store->transaction([&] {
        for (const QUuid &id : ids)
            store->save(note, {{QStringLiteral("id"), id}, {QStringLiteral("title"), id.toString()}});
    });
    EXPECT_EQ(store->fetchIds(note), ids);
    // Out of order, with one unknown id and one given twice. The result follows the order of
    // saving, skips the unknown id and has ids[5] once: 5, 20000, 39999.
    const QList<QUuid> wanted{ids[39999], QUuid::createUuid(), ids[5], ids[20000], ids[5]};
    const QList<StoreRecord> found = store->fetchAmong(note, wanted);
    QList<QUuid> foundIds;
    for (const StoreRecord &record : found) {
        foundIds.append(record.value(QStringLiteral("id")).toUuid());
        EXPECT_EQ(record.value(QStringLiteral("title")).toString(), foundIds.last().toString());
    }
    EXPECT_EQ(foundIds, (QList{ids[5], ids[20000], ids[39999]}));
    EXPECT_EQ(store->fetchAmong(note, ids).size(), ids.size());
    EXPECT_TRUE(store->fetchAmong(note, {}).isEmpty());
    // Asking leaves nothing behind for the next question.
    EXPECT_EQ(store->fetchAmong(note, {ids[7]}).size(), 1);
}

TEST_F(ObjectStoreTest, RefusesBadInput)
{
    auto store = open();
    const QUuid id = QUuid::createUuid();
    // Each row is meant to fail for the reason in what. Types are not converted: the text "1" is
    // no integer, and the integer 1 is no boolean.
    struct Case {
        const char *what;
        QString model;
        StoreRecord record;
    };
    const Case cases[] = {
        {"unknown model", QStringLiteral("Nope"), {{QStringLiteral("id"), id}}},
        {"unknown field", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("titel"), QStringLiteral("x")}}},
        {"missing id", QStringLiteral("Note"), {{QStringLiteral("title"), QStringLiteral("x")}}},
        {"bad id", QStringLiteral("Note"), {{QStringLiteral("id"), QStringLiteral("not-a-uuid")}}},
        {"text in integer", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("count"), QStringLiteral("1")}}},
        {"number in text", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("title"), 5}}},
        {"integer in boolean", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("pinned"), 1}}},
        {"text in date", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("createdAt"), QStringLiteral("2024")}}},
        {"broken json", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("config"), QStringLiteral("{")}}},
        {"text in blob", QStringLiteral("Note"), {{QStringLiteral("id"), id}, {QStringLiteral("payload"), QStringLiteral("x")}}},
    };
    for (const Case &c : cases)
        EXPECT_THROW(store->save(c.model, c.record), ObjectStoreError) << c.what;
    EXPECT_TRUE(store->fetchAll(QStringLiteral("Note")).isEmpty()) << "nothing half-saved";
    EXPECT_THROW(store->fetchWhere(QStringLiteral("Note"), QStringLiteral("title; --"), 1), ObjectStoreError);
    EXPECT_THROW(store->removeWhere(QStringLiteral("Note"), QStringLiteral("missing"), 1), ObjectStoreError);

    // Model definitions with names that are not plain identifiers are refused before any SQL runs.
    const QList<StoreModel> badModels[] = {
        {{QStringLiteral("Note\"; DROP TABLE x; --"), {}}},
        {{QStringLiteral("Note"), {{QStringLiteral("a b"), StoreFieldType::text}}}},
        {{QStringLiteral("Note"), {{QStringLiteral("id"), StoreFieldType::text}}}},
        {{QStringLiteral("Note"), {{QStringLiteral("x"), StoreFieldType::text}, {QStringLiteral("X"), StoreFieldType::text}}}},
        {{QStringLiteral("tavo_metadata"), {}}},
        {tagModel(), tagModel()},
    };
    // Besides the malformed names, the list has a field called id, which the store keeps for
    // itself, the fields x and X, which SQLite would treat as one column, the store's own metadata
    // table, and one model given twice.
    for (const auto &models : badModels)
        EXPECT_THROW(ObjectStore(folder.filePath(QStringLiteral("other.store")), models), ObjectStoreError);
}

TEST_F(ObjectStoreTest, ForwardMigrationAddsColumnsAndNeverDropsData)
{
    const StoreModel before{QStringLiteral("Tag"), {{QStringLiteral("name"), StoreFieldType::text}}};
    StoreModel after = before;
    after.fields.append({QStringLiteral("colour"), StoreFieldType::text});
    const QUuid id = QUuid::createUuid();
    // The temporary store is gone at the end of this statement, so the file is closed before the
    // next opening changes its tables.
    open({before})->save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("prod")}});

    {
        auto store = open({after, noteModel()});
        const StoreRecord migrated = *store->fetch(QStringLiteral("Tag"), id);
        EXPECT_EQ(migrated.value(QStringLiteral("name")).toString(), QStringLiteral("prod"));
        // The record is older than the column, so its colour is NULL and is left out of the
        // result.
        EXPECT_FALSE(migrated.contains(QStringLiteral("colour")));
        store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}, {QStringLiteral("colour"), QStringLiteral("red")}});
        EXPECT_TRUE(store->fetchAll(QStringLiteral("Note")).isEmpty()) << "a new model gets its table";
    }
    // A build that no longer knows a field leaves its column alone.
    open({{QStringLiteral("Tag"), {}}})->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()}});
    // The store opened just before knew neither field. Both values must still be there, the name
    // from the first opening and the colour from the second.
    const StoreRecord kept = *open({after})->fetch(QStringLiteral("Tag"), id);
    EXPECT_EQ(kept.value(QStringLiteral("name")).toString(), QStringLiteral("prod"));
    EXPECT_EQ(kept.value(QStringLiteral("colour")).toString(), QStringLiteral("red"));
}

TEST_F(ObjectStoreTest, ANewStoreIsBuiltAsideAndMovedInPlaceWithoutJournalledSyncs)
{
    const QUuid id = QUuid::createUuid();
    {
        // Declared before the store so that the store's files are opened through it and closed
        // before it goes.
        const SyncCountingFileSystem counting;
        auto store = open();
        // Read before the save, whose own syncs are not part of this claim.
        EXPECT_EQ(counting.syncs(), 0) << "creating the tables waits for no disk sync of SQLite's";
        store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("prod")}});
    }
    // An interrupted first start of an earlier version left an empty store file.
    const QString other = folder.filePath(QStringLiteral("other/default.store"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
    // The temporary file object creates the empty file and closes it at once.
    ASSERT_TRUE(QFile(other).open(QIODevice::WriteOnly));
    ObjectStore(other, {tagModel()}).save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}});
    // Leaves no room for a half-built store or a log file: once the store is closed, its file is
    // the only one in the folder.
    EXPECT_EQ(QDir(QFileInfo(other).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("default.store")});

    auto reopened = open();
    EXPECT_EQ(reopened->fetch(QStringLiteral("Tag"), id)->value(QStringLiteral("name")).toString(), QStringLiteral("prod"));
    // Neither the group nor others may read the file.
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    sqlite3 *db = nullptr;
    // A plain connection asks for the mode because write-ahead logging is recorded in the file
    // itself, so any later connection finds it.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    sqlite3_stmt *mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal");
    // The statement goes first, since sqlite3_close() refuses to close a connection that still has
    // one.
    sqlite3_finalize(mode);
    sqlite3_close(db);
}

TEST_F(ObjectStoreTest, AFirstStartWaitsForNoDiskAndItsUnwrittenStoreIsBuiltAnewAfterAnInterruption)
{
    // A file at this path says that the store beside it may not be wholly on the disk yet. It
    // decides below whether a damaged store is built anew or refused.
    const QString mark = ObjectStore::placementMarkPath(path());
    const QUuid id = QUuid::createUuid();
    {
        auto store = open();
        EXPECT_TRUE(QFileInfo::exists(mark)) << "a new store is placed before it is written out";
        store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("prod")}});
        // Pages enough that a cut one is found.
        for (int i = 0; i < 200; ++i)
            store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()},
                                                {QStringLiteral("name"), QString(100, QChar(char16_t(u'a' + i % 26)))}});
        // Writes the store out and takes the mark away. The records saved before it must be part
        // of the content read back below.
        store->syncPlacement();
        EXPECT_FALSE(QFileInfo::exists(mark));
    }
    // Read after the block has closed the store, because until then saved pages may still be in
    // the write-ahead log and not in this file.
    const QByteArray whole = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(whole.isEmpty());

    // What a stop before syncPlacement() may leave on the disk, with or without the mark beside it.
    struct Case {
        const char *what;
        QByteArray content;
        bool marked;
        bool refused;
        bool keepsRecord;
    };
    for (const Case &left : {Case{"zeros", QByteArray(whole.size(), '\0'), true, false, false},
                             Case{"a truncated store", whole.left(whole.size() / 2), true, false, false},
                             Case{"the whole store", whole, true, false, true},
                             Case{"unmarked zeros", QByteArray(whole.size(), '\0'), false, true, false}}) {
        // Log files from the round before belong to other content, and SQLite could apply them to
        // the bytes written next.
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(path() + QLatin1String(suffix));
        {
            // The block closes the file, so the content is written before the store is opened.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(left.content);
        }
        if (left.marked) {
            ASSERT_TRUE(QFile(mark).open(QIODevice::WriteOnly));
        }
        const std::string failure = openFailure(path(), {noteModel(), tagModel()});
        // The same zeros end in two ways. With the mark, the store had not been written out, so a
        // new one is built; without it, the file may have held finished work, so opening fails.
        EXPECT_EQ(!failure.empty(), left.refused) << left.what << ": " << failure;
        if (left.refused)
            continue;
        EXPECT_FALSE(QFileInfo::exists(mark)) << left.what << ": the store is written out when it goes";
        // The store was already repaired, if need be, by the opening inside openFailure(). This
        // second one checks the result: the whole store keeps its record even though it was
        // marked, the rebuilt ones are empty, and all of them take a new save.
        auto reopened = open();
        EXPECT_EQ(reopened->fetch(QStringLiteral("Tag"), id).has_value(), left.keepsRecord) << left.what;
        reopened->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()}});
    }
}

TEST_F(ObjectStoreTest, RefusesNewerAndUnusableStores)
{
    open()->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()}, {QStringLiteral("name"), QStringLiteral("x")}});

    struct Version {
        const char *text;
        bool refused;
    };
    // The store's own version is 1.0.0. Any higher one is refused, even 1.0.1, which differs in
    // the last part alone, and so is text that is no version. An older version opens.
    for (const Version &version : {Version{"2.0.0", true}, Version{"1.0.1", true}, Version{"1.1", true},
                                   Version{"banana", true}, Version{"0.9.0", false}, Version{"1.0.0", false}}) {
        rawExecute(path(), QStringLiteral("UPDATE tavo_metadata SET value = '%1' WHERE key = 'schemaVersion'")
                               .arg(QString::fromLatin1(version.text))
                               .toUtf8()
                               .constData());
        const std::string failure = openFailure(path(), {noteModel(), tagModel()});
        EXPECT_EQ(!failure.empty(), version.refused) << version.text << ": " << failure;
        if (QByteArray(version.text).startsWith('2')) {
            EXPECT_NE(failure.find("newer version"), std::string::npos) << failure;
        }
    }
    // A refused store is left as it was: its records are still there.
    EXPECT_EQ(open()->fetchAll(QStringLiteral("Tag")).size(), 1);

    // Byte for byte: refusing a newer store does not even switch it to the write-ahead log.
    rawExecute(path(), "PRAGMA journal_mode=DELETE");
    rawExecute(path(), "UPDATE tavo_metadata SET value = '2.0.0' WHERE key = 'schemaVersion'");
    const auto bytes = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Taken after both raw statements, so the comparison shows only what the refused opening did.
    // With the journal mode set to DELETE beforehand, a switch back to the log would alter the
    // file's header.
    const QByteArray newer = bytes();
    EXPECT_NE(openFailure(path(), {noteModel(), tagModel()}).find("newer version"), std::string::npos);
    EXPECT_EQ(bytes(), newer);
    // Makes the store usable again for the steps below.
    rawExecute(path(), "UPDATE tavo_metadata SET value = '1.0.0' WHERE key = 'schemaVersion'");

    // A truncated store is found by the quick check, before anything is written.
    {
        auto store = open();
        // About 20000 characters of names spread the table over many pages, so cutting the file in
        // half surely takes some that are in use.
        for (int i = 0; i < 200; ++i)
            store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()},
                                                {QStringLiteral("name"), QString(100, QChar(char16_t(u'a' + i % 26)))}});
    }
    QFile truncated(path());
    ASSERT_TRUE(truncated.resize(truncated.size() / 2));
    const QByteArray cut = bytes();
    EXPECT_NE(openFailure(path(), {noteModel(), tagModel()}).find("not a usable store"), std::string::npos);
    // The refused store is not repaired or shortened further; what is left of it stays as found.
    EXPECT_EQ(bytes(), cut);

    const QString garbage = folder.filePath(QStringLiteral("garbage.store"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes lack the header that every SQLite file starts with, so this is no database
        // at all.
        file.write(QByteArray(4096, 'z'));
    }
    const std::string garbageFailure = openFailure(garbage, {tagModel()});
    EXPECT_NE(garbageFailure.find("not a usable store"), std::string::npos) << garbageFailure;

    const QString foreign = folder.filePath(QStringLiteral("foreign.sqlite"));
    // A sound SQLite database, but without the store's metadata. It gets a message of its own and
    // must not have the store's tables added to it.
    rawExecute(foreign, "CREATE TABLE accounts (id INTEGER PRIMARY KEY, balance REAL)");
    const std::string foreignFailure = openFailure(foreign, {tagModel()});
    EXPECT_NE(foreignFailure.find("not a Tavo store"), std::string::npos) << foreignFailure;

    EXPECT_NE(openFailure(folder.path(), {tagModel()}), std::string()) << "a folder is no store";
}

TEST_F(ObjectStoreTest, SavesFromSeveralThreadsAreAllKept)
{
    auto store = open();
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop changes it while earlier threads run;
        // the store and the counter are shared on purpose.
        threads.emplace_back(QThread::create([&store, &failures, t] {
            for (int i = 0; i < 50; ++i) {
                // An exception that left the thread's function would end the whole process, so a
                // failure is counted here and checked by the test afterwards.
                try {
                    store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()},
                                                        {QStringLiteral("name"), QStringLiteral("%1-%2").arg(t).arg(i)}});
                    store->fetchAll(QStringLiteral("Tag"));
                } catch (const ObjectStoreError &) {
                    ++failures;
                }
            }
        }));
        threads.back()->start();
    }
    // All threads must have ended before the counter is read and before their QThread objects and
    // the store are destroyed.
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store->fetchAll(QStringLiteral("Tag")).size(), 200);
}

TEST_F(ObjectStoreTest, StoreFolderIsInTheDataLocation)
{
    // Test mode sends the standard folders to a place apart from the user's own data. It holds for
    // the whole process, so the answers are collected first and the mode is switched off again
    // before the checks.
    QStandardPaths::setTestModeEnabled(true);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString storePath = ObjectStore::defaultStorePath();
    const bool folderExists = QFileInfo(ObjectStore::storeFolder()).isDir();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_EQ(storePath, dataFolder + QStringLiteral("/doc.tavo/default.store"));
    EXPECT_TRUE(folderExists);
}

TEST_F(ObjectStoreTest, TransactionsWriteAllOrNothingAndSignalOncePerModel)
{
    auto store = open();
    QStringList signalled;
    QObject::connect(store.get(), &ObjectStore::changed, [&](const QString &model) { signalled << model; });
    const auto tag = [](const QString &name) {
        return StoreRecord{{QStringLiteral("id"), QUuid::createUuid()}, {QStringLiteral("name"), name}};
    };
    const StoreRecord kept = tag(QStringLiteral("kept"));
    store->save(QStringLiteral("Tag"), kept);
    // Forgets the signal of the save above, so that the list holds only what the transactions
    // cause.
    signalled.clear();

    // A failure half-way undoes what the transaction wrote before it, and nothing signals.
    EXPECT_THROW(store->transaction([&] {
        store->save(QStringLiteral("Tag"), tag(QStringLiteral("lost")));
        store->remove(QStringLiteral("Tag"), kept.value(QStringLiteral("id")).toUuid());
        // Fails on the unknown field after a save and a removal have gone through, so there is
        // work of both kinds to undo.
        store->save(QStringLiteral("Tag"), {{QStringLiteral("id"), QUuid::createUuid()}, {QStringLiteral("nope"), 1}});
    }),
                 ObjectStoreError);
    ASSERT_EQ(store->fetchAll(QStringLiteral("Tag")).size(), 1);
    EXPECT_EQ(store->fetchAll(QStringLiteral("Tag"))[0].value(QStringLiteral("name")), QStringLiteral("kept"));
    EXPECT_TRUE(signalled.isEmpty());

    // Success: every change is written, and each model signals once after the commit.
    store->transaction([&] {
        store->save(QStringLiteral("Tag"), tag(QStringLiteral("a")));
        store->save(QStringLiteral("Note"), {{QStringLiteral("id"), QUuid::createUuid()}, {QStringLiteral("title"), QStringLiteral("n")}});
        // A nested call joins; its failure undoes only its own part when caught.
        try {
            store->transaction([&] {
                store->save(QStringLiteral("Tag"), tag(QStringLiteral("inner")));
                throw ObjectStoreError(QStringLiteral("stop"));
            });
        } catch (const ObjectStoreError &) {
        }
        // The outer transaction can still write after the nested one failed, and this save is part
        // of its commit.
        store->save(QStringLiteral("Tag"), tag(QStringLiteral("b")));
        EXPECT_TRUE(signalled.isEmpty()) << "nothing signals before the commit";
    });
    // Tag was written several times and signals once. The order is that of the first write to each
    // model.
    EXPECT_EQ(signalled, (QStringList{QStringLiteral("Tag"), QStringLiteral("Note")}));
    QStringList names;
    for (const StoreRecord &record : store->fetchAll(QStringLiteral("Tag")))
        names << record.value(QStringLiteral("name")).toString();
    // The record "inner" is missing because the nested call was undone, while "a" before it and
    // "b" after it were kept.
    EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("a"), QStringLiteral("b")}));
    // The file holds the commit: a second connection sees it.
    EXPECT_EQ(ObjectStore(path(), {noteModel(), tagModel()}).fetchAll(QStringLiteral("Note")).size(), 1);
}
