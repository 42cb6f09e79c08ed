/*
 * Keeps the records of registered models in one SQLite file, with a table per model and a column
 * per field. The constructor checks the names, builds or opens the file and migrates its schema
 * before a read or save can run. Calls on records share one connection under a recursive mutex,
 * and a failure throws ObjectStoreError. A write notes its change under that mutex and emits
 * changed() after releasing it; inside transaction() the signal waits for the outermost commit. A
 * newly built store carries a mark until syncPlacement() has written it to the disk.
 */
#include "platform/ObjectStore.h"

#include "platform/Logging.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// migrate() refuses a database that has tables but not this one, and no model may take its name.
const QString metadataTable = QStringLiteral("tavo_metadata");
const QString versionKey = QStringLiteral("schemaVersion");
// save() stamps a date field of this name itself; with another type it is an ordinary field.
const QString updatedAtField = QStringLiteral("updatedAt");

// Names cannot be bound as parameters, so they are pasted into the SQL. No double quote gets
// through this pattern, which is why quoted() needs no escaping.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return pattern.match(name).hasMatch();
}

// Names are validated identifiers; the quotes keep SQL keywords usable as names.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString columnType(StoreFieldType type)
{
    switch (type) {
    case StoreFieldType::integer:
    case StoreFieldType::boolean:
    case StoreFieldType::date:
        return QStringLiteral("INTEGER");
    case StoreFieldType::real:
        return QStringLiteral("REAL");
    case StoreFieldType::blob:
        return QStringLiteral("BLOB");
    case StoreFieldType::text:
    case StoreFieldType::uuid:
    case StoreFieldType::json:
        break;
    }
    return QStringLiteral("TEXT");
}

// Missing parts count as 0, so "2.1" gives {2, 1, 0}. The arrays compare part by part as numbers:
// "1.10" comes after "1.9", which a text comparison would reverse.
std::optional<std::array<int, 3>> parseVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    std::array<int, 3> version{0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        version[size_t(i)] = parts[i].toInt(&ok);
        if (!ok || version[size_t(i)] < 0)
            return std::nullopt;
    }
    return version;
}

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // Only the first statement of the text is prepared; text with several goes through
        // sqlite3_exec. On failure SQLite leaves m_statement null, so nothing needs finalizing.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
            throw ObjectStoreError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // A statement kept prepared by its owner: reset for the next use instead of finalized.
    Statement(sqlite3 *db, sqlite3_stmt *kept) : m_db(db), m_statement(kept), m_kept(true) { }
    ~Statement()
    {
        if (!m_kept) {
            sqlite3_finalize(m_statement);
            return;
        }
        // The reset ends a read that stopped before its last row, as in fetch(); otherwise the
        // kept statement would go on holding its read transaction. Cleared bindings keep this
        // use's values out of the next.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }

    // True while rows come; throws on failure.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw ObjectStoreError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    void bindText(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as utf8 is gone when this method
        // returns.
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void bindInteger(int index, qint64 value) { check(sqlite3_bind_int64(m_statement, index, value)); }
    void bindReal(int index, double value) { check(sqlite3_bind_double(m_statement, index, value)); }
    void bindBlob(int index, const QByteArray &data)
    {
        check(sqlite3_bind_blob(m_statement, index, data.constData(), int(data.size()), SQLITE_TRANSIENT));
    }
    void bindNull(int index) { check(sqlite3_bind_null(m_statement, index)); }

    QString columnText(int index) const
    {
        // Asked for before the length: sqlite3_column_text may convert the value, and the byte
        // count must be that of the converted form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index));
    }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            throw ObjectStoreError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    bool m_kept = false;
};

void execute(sqlite3 *db, const QString &sql)
{
    Statement statement(db, sql);
    while (statement.step()) {
    }
}

// SQLite compares ids as text, so they are written and looked up in this one form: lower case,
// with hyphens and without braces.
QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

ObjectStoreError::ObjectStoreError(const QString &reason)
    : std::runtime_error(reason.toStdString())
{
}

QString ObjectStoreError::reason() const
{
    return QString::fromUtf8(what());
}

struct ObjectStore::Private {
    QString filePath;
    QList<StoreModel> models;
    QHash<QString, StoreModel> modelsByName;
    sqlite3 *db = nullptr;
    // Set while the placed store carries its mark (placementMarkPath); syncPlacement() clears it.
    QMutex placementMutex;
    // Guarded by placementMutex instead of mutex, so a thread waiting for the disk in
    // syncPlacement() holds up no save or read.
    bool placementPending = false;
    // Recursive so that the saves inside a transaction can take it again.
    mutable QRecursiveMutex mutex;
    int transactionDepth = 0;
    // Models changed inside the running transaction, in the order they first changed.
    QStringList pendingChanges;
    // Counts noted changes from 0 in this object's lifetime and is not stored, so a revision means
    // nothing after a restart.
    quint64 revision = 0;
    // Per model: each written id's last revision, and the last revision that changed ids unknown.
    QHash<QString, QHash<QUuid, quint64>> changedIds;
    QHash<QString, quint64> unknownChangeRevision;
    // The save and read statements, prepared once per text: a reorder saves the same few fields of
    // many records, and the lists read the same models again and again.
    QHash<QString, sqlite3_stmt *> keptStatements;
    // The save statements by model and the fields written, so a save builds no text once seen.
    QHash<QByteArray, sqlite3_stmt *> saveStatementsByShape;
    // The reads of a whole model, of one record by id and of the ids, by model.
    enum class Read : char { all = 'a', one = 'o', ids = 'i' };
    QHash<QByteArray, sqlite3_stmt *> readStatementsByModel;

    // Prepares sql at its first use and hands out the same statement afterwards. Two uses of one
    // text may not overlap, since they would share its position and bindings.
    sqlite3_stmt *keptStatement(const QString &sql)
    {
        sqlite3_stmt *&kept = keptStatements[sql];
        if (!kept) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &kept, nullptr) !=
                SQLITE_OK) {
                keptStatements.remove(sql);
                throw ObjectStoreError(QString::fromUtf8(sqlite3_errmsg(db)));
            }
        }
        return kept;
    }
    sqlite3_stmt *readStatement(const StoreModel &model, Read read);
    void close()
    {
        // Finalized before the close: with a statement still open, sqlite3_close_v2 would only put
        // the closing off.
        for (sqlite3_stmt *statement : std::as_const(keptStatements))
            sqlite3_finalize(statement);
        keptStatements.clear();
        saveStatementsByShape.clear();
        readStatementsByModel.clear();
        sqlite3_close_v2(db);
    }

    // Each call takes the next revision and overwrites the id's earlier one. Saving a, b and a
    // again gives revisions 1, 2 and 3 and leaves a at 3 and b at 2, so changedSince() with 2
    // names a alone.
    void noteChange(const QString &model, const QUuid &id) { changedIds[model].insert(id, ++revision); }
    void noteUnknownChange(const QString &model) { unknownChangeRevision.insert(model, ++revision); }

    // Whether the caller signals now; inside a transaction the model waits for the commit.
    bool signalsNow(const QString &model)
    {
        if (transactionDepth == 0)
            return true;
        if (!pendingChanges.contains(model))
            pendingChanges.append(model);
        return false;
    }

    // The reference stays valid, because modelsByName is filled in the constructor alone; save()
    // keeps pointers to the model's fields on that ground.
    const StoreModel &model(const QString &name) const
    {
        const auto found = modelsByName.constFind(name);
        if (found == modelsByName.cend())
            throw ObjectStoreError(QStringLiteral("Unknown model '%1'").arg(name));
        return *found;
    }

    // Null for an unknown name, and for "id" too: the constructor refuses it as a declared field,
    // so callers that allow it test for it first.
    static const StoreField *field(const StoreModel &model, const QString &name)
    {
        for (const StoreField &candidate : model.fields) {
            if (candidate.name == name)
                return &candidate;
        }
        return nullptr;
    }

    void createIfMissing();
    bool open();
    void discardUnwrittenStore();
    void migrate();
    void useWriteAheadLog();
    QString selectList(const QList<StoreField> &fields) const;
    // Reads "id" from the first column, then fields from the columns after it.
    StoreRecord readRow(const QList<StoreField> &fields, const Statement &statement) const;
    void bindValue(Statement &statement, int index, const StoreModel &model, const StoreField &field,
                   const QVariant &value) const;
    void bindId(Statement &statement, int index, const QVariant &value, const StoreModel &model) const;
    QString whereClause(const StoreModel &model, const QString &field, const QVariant &equals) const;
    void bindWhere(Statement &statement, const StoreModel &model, const QString &field, const QVariant &equals) const;
    QList<StoreRecord> readWhere(const StoreModel &model, const QList<StoreField> &fields, const QString &field,
                                 const QVariant &equals) const;
};

ObjectStore::ObjectStore(const QString &filePath, const QList<StoreModel> &models, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->filePath = filePath;
    d->models = models;
    try {
        for (const StoreModel &model : models) {
            // SQLite ignores the case of table names and reserves those that start with sqlite_,
            // so both tests ignore case too.
            if (!isIdentifier(model.name) || model.name.compare(metadataTable, Qt::CaseInsensitive) == 0
                || model.name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
                throw ObjectStoreError(QStringLiteral("Invalid model name '%1'").arg(model.name));
            if (d->modelsByName.contains(model.name))
                throw ObjectStoreError(QStringLiteral("Model '%1' is registered twice").arg(model.name));
            QSet<QString> names{QStringLiteral("id")};
            for (const StoreField &field : model.fields) {
                if (!isIdentifier(field.name))
                    throw ObjectStoreError(
                        QStringLiteral("Invalid field name '%1' in model '%2'").arg(field.name, model.name));
                // SQLite column names ignore case, so two fields may not differ by case only.
                if (names.contains(field.name.toLower()))
                    throw ObjectStoreError(
                        QStringLiteral("Field '%1' of model '%2' is declared twice").arg(field.name, model.name));
                names.insert(field.name.toLower());
            }
            d->modelsByName.insert(model.name, model);
        }
        d->createIfMissing();
        // open() returns false after discarding a marked, unreadable store, which leaves the path
        // free for a new one. A second false ends in an error rather than a loop.
        if (!d->open()) {
            d->createIfMissing();
            if (!d->open())
                throw ObjectStoreError(QStringLiteral("%1 could not be built anew").arg(filePath));
        }
        // The mark may come from createIfMissing() just now or from an earlier start that ended
        // before syncPlacement(); both leave the same work to do.
        d->placementPending = QFileInfo::exists(placementMarkPath(filePath));
        d->migrate();
        // Only a store that passed every check is switched to the write-ahead log.
        d->useWriteAheadLog();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the connection and d are
        // released here. No kept statement exists yet, which is why close() is not needed.
        if (d->db)
            sqlite3_close_v2(d->db);
        delete d;
        throw;
    }
}

ObjectStore::~ObjectStore()
{
    syncPlacement();
    if (d->db)
        d->close();
    delete d;
}

QString ObjectStore::storeFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/doc.tavo");
    if (!PrivateFiles::makeFolder(folder) || !PrivateFiles::restrict(folder))
        qCWarning(lcStore) << "Could not create the store folder" << folder << "private to the user";
    return folder;
}

QString ObjectStore::defaultStorePath()
{
    return storeFolder() + QStringLiteral("/default.store");
}

QString ObjectStore::placementMarkPath(const QString &storePath)
{
    return storePath + QStringLiteral(".unsynced");
}

QString ObjectStore::filePath() const
{
    return d->filePath;
}

QList<StoreModel> ObjectStore::models() const
{
    return d->models;
}

namespace {

// Writes what the file or folder holds to the disk; false, with errno set, when it cannot.
bool syncToDisk(const QString &path, int flags)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    // close() may overwrite errno, which the caller reads after a false result, so the value left
    // by fsync is put back.
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

} // namespace

// A store that does not exist yet (or the empty file of an interrupted first start) is built in a
// file beside it, without a journal or a disk sync, and moved into place with its mark beside it: a
// first start waits for no disk at all (a sync stalls every file the start creates meanwhile), and
// until syncPlacement() an interruption leaves no store, a whole one, or a marked one that the next
// start builds anew. Two first starts at once each build their own; the first placed wins.
void ObjectStore::Private::createIfMissing()
{
    const QFileInfo info(filePath);
    // Anything with content, or that is no regular file, is left for open() to judge; a missing or
    // empty file goes on to be built.
    if (info.exists() && (info.size() > 0 || !info.isFile()))
        return;
    if (!PrivateFiles::makeFolder(info.absolutePath()))
        throw ObjectStoreError(QStringLiteral("Could not create the folder %1").arg(info.absolutePath()));
    const QString building = filePath + QStringLiteral(".new-%1").arg(::getpid());
    QFile::remove(building);
    if (!PrivateFiles::makeFile(building))
        throw ObjectStoreError(QStringLiteral("Could not create %1").arg(building));
    // Throws in every case, so the code after it runs only on success. The null db keeps the
    // constructor's catch from closing the connection again.
    const auto fail = [&](const QString &reason) {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        QFile::remove(building);
        throw ObjectStoreError(QStringLiteral("Could not create %1: %2").arg(filePath, reason));
    };
    if (sqlite3_open_v2(QFile::encodeName(building).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK)
        fail(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
    try {
        // Without a journal a failed change cannot be undone, which is acceptable while the file
        // has only its building name: fail() deletes it whole.
        execute(db, QStringLiteral("PRAGMA journal_mode=OFF"));
        execute(db, QStringLiteral("PRAGMA synchronous=OFF"));
        migrate();
        execute(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const ObjectStoreError &error) {
        fail(error.reason());
    }
    // Closed before the file is placed, so SQLite has finished with it and the one file holds the
    // whole store.
    sqlite3_close_v2(db);
    db = nullptr;
    // Marked before it is placed: the file system keeps the order of the two.
    if (!PrivateFiles::makeFile(ObjectStore::placementMarkPath(filePath)))
        fail(QStringLiteral("the mark of a new store cannot be created"));
    const QByteArray from = QFile::encodeName(building);
    const QByteArray to = QFile::encodeName(filePath);
    // A link never replaces a store another start placed meanwhile; only an empty file is replaced.
    // A file system without hard links gets the file moved, where no store has appeared meanwhile.
    if (::link(from.constData(), to.constData()) != 0) {
        const int linkError = errno;
        // EPERM and EOPNOTSUPP are the answers of a file system without hard links; EEXIST means
        // that something lies at the store's path already.
        const bool noLinks = linkError == EPERM || linkError == EOPNOTSUPP;
        if (!noLinks && linkError != EEXIST)
            fail(QString::fromLocal8Bit(std::strerror(linkError)));
        const QFileInfo placed(filePath);
        // With EEXIST, a file of 0 bytes is replaced by the rename, while one of 4096 bytes is
        // another start's store and stays. Without hard links the rename also runs when nothing is
        // there.
        if ((!placed.exists() && noLinks) || (placed.exists() && placed.size() == 0)) {
            if (::rename(from.constData(), to.constData()) != 0)
                fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    // After a link this drops the second name and the store keeps its content; after a lost race
    // it drops the unused build; after a rename there is nothing left to remove.
    QFile::remove(building);
}

// Only a store its mark says was never surely on the disk: it holds no record that was.
void ObjectStore::Private::discardUnwrittenStore()
{
    qCWarning(lcStore) << "The store" << filePath << "was not written out whole before its first start stopped;"
                       << "it is built anew";
    sqlite3_close_v2(db);
    db = nullptr;
    // The log files go too, or SQLite would find the old store's log beside the new one. The mark
    // stays.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(filePath + QLatin1String(suffix));
}

// Does nothing unless a mark was found, and can be called again: after a failure placementPending
// stays true, so the next call repeats both syncs.
void ObjectStore::syncPlacement()
{
    QMutexLocker locker(&d->placementMutex);
    if (!d->placementPending)
        return;
    // The file first, then the folder: syncing a file does not write the folder entry that names
    // it.
    if (!syncToDisk(d->filePath, 0) || !syncToDisk(QFileInfo(d->filePath).absolutePath(), O_DIRECTORY)) {
        // The mark stays, and with it the next start's leave to build an unreadable store anew.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        qCWarning(lcStore) << "Could not write the new store" << d->filePath << "to the disk:" << reason;
        return;
    }
    // Once the store is on the disk, a lost removal only has a later start write it out again.
    QFile::remove(placementMarkPath(d->filePath));
    d->placementPending = false;
}

// False, with the store discarded, when the file is unreadable and marked as never surely written out.
bool ObjectStore::Private::open()
{
    const QFileInfo info(filePath);
    if (!PrivateFiles::makeFolder(info.absolutePath()))
        throw ObjectStoreError(QStringLiteral("Could not create the folder %1").arg(info.absolutePath()));
    // SQLite gives its journal files the mode of the store, so the store is made private first.
    if (!PrivateFiles::makeFile(filePath))
        throw ObjectStoreError(QStringLiteral("Could not create %1").arg(filePath));

    const QByteArray path = QFile::encodeName(filePath);
    const int result = sqlite3_open_v2(path.constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(result));
        throw ObjectStoreError(QStringLiteral("Could not open %1: %2").arg(filePath, message));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // SQLite opens a write-protected file for reading although writing was asked for. Refusing it
    // here shows the trouble at start and not at the first save.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw ObjectStoreError(QStringLiteral("The store %1 cannot be written").arg(filePath));

    try {
        // Reading the schema tells a non-database file apart; the quick check finds a truncated
        // or damaged one. Both only read, so a refused file stays as it was.
        {
            Statement check(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            check.step();
        }
        Statement integrity(db, QStringLiteral("PRAGMA quick_check(1)"));
        const QString verdict = integrity.step() ? integrity.columnText(0) : QString();
        if (verdict != QLatin1String("ok"))
            throw ObjectStoreError(verdict.isEmpty() ? QStringLiteral("the integrity check gave no answer") : verdict);
    } catch (const ObjectStoreError &error) {
        // Leaving the try block has finalized both statements, so discardUnwrittenStore() can
        // close the connection at once. Without the mark the file may hold a user's records, so it
        // is refused and left in place.
        if (QFileInfo::exists(ObjectStore::placementMarkPath(filePath))) {
            discardUnwrittenStore();
            return false;
        }
        throw ObjectStoreError(QStringLiteral("%1 is not a usable store: %2").arg(filePath, error.reason()));
    }
    return true;
}

void ObjectStore::Private::useWriteAheadLog()
{
    {
        Statement journal(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        journal.step();
    }
    // The log mode is stored in the file, but this setting belongs to the connection. With NORMAL
    // a power cut can lose the last commits but does not damage a database in write-ahead mode.
    execute(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    {
        // The first read in the new mode creates the log's files, so their mode is set now.
        Statement read(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        read.step();
    }
    // Journal files left by an earlier run keep their own mode.
    for (const char *suffix : {"-wal", "-shm"}) {
        if (!PrivateFiles::restrict(filePath + QLatin1String(suffix)))
            qCWarning(lcStore) << "Could not make" << filePath + QLatin1String(suffix) << "private to the user";
    }
}

// On an existing store a failure at any step leaves the schema as it was, since SQLite rolls back
// table changes too. createIfMissing() runs this on the file it builds, so the store has its
// tables and version before it is placed.
void ObjectStore::Private::migrate()
{
    // IMMEDIATE takes the write lock before the schema is read. Of two processes starting
    // together, the second waits and then sees the first one's finished tables instead of creating
    // them again.
    execute(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        bool hasMetadata = false;
        int otherTables = 0;
        {
            Statement tables(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
            while (tables.step()) {
                const QString name = tables.columnText(0);
                if (name == metadataTable)
                    hasMetadata = true;
                else if (!name.startsWith(QStringLiteral("sqlite_")))
                    ++otherTables;
            }
        }
        // Never take over a database that some other program wrote.
        if (!hasMetadata && otherTables > 0)
            throw ObjectStoreError(QStringLiteral("%1 is not a Tavo store").arg(filePath));

        // Written only when something changes, so opening a current store writes nothing.
        bool changed = !hasMetadata;
        if (hasMetadata) {
            Statement read(db, QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(quoted(metadataTable)));
            read.bindText(1, versionKey);
            if (!read.step())
                throw ObjectStoreError(QStringLiteral("%1 has no schema version").arg(filePath));
            const QString stored = read.columnText(0);
            const auto storedVersion = parseVersion(stored);
            if (!storedVersion)
                throw ObjectStoreError(
                    QStringLiteral("%1 has an unreadable schema version '%2'").arg(filePath, stored));
            // schemaVersion has to have one to three numeric parts itself, as its parsed value is
            // used without a test. An older stored version passes and is overwritten at the end.
            if (*storedVersion > *parseVersion(ObjectStore::schemaVersion))
                throw ObjectStoreError(QStringLiteral("The store was written by a newer version of Tavo (schema "
                                                      "version %1; this version knows %2)")
                                           .arg(stored, ObjectStore::schemaVersion));
            changed = stored != ObjectStore::schemaVersion;
        } else {
            execute(db, QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
                            .arg(quoted(metadataTable)));
        }

        for (const StoreModel &model : models) {
            QSet<QString> existing;
            {
                Statement columns(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
                columns.bindText(1, model.name);
                while (columns.step())
                    existing.insert(columns.columnText(0).toLower());
            }
            if (existing.isEmpty()) {
                // A table with a text key still has SQLite's hidden rowid, which grows with each
                // insert; the reads sort by it to return records in the order they were first
                // saved.
                QStringList columns{QStringLiteral("\"id\" TEXT PRIMARY KEY NOT NULL")};
                for (const StoreField &field : model.fields)
                    columns.append(quoted(field.name) + QLatin1Char(' ') + columnType(field.type));
                execute(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(model.name), columns.join(u", ")));
                qCInfo(lcStore) << "Created the table of" << model.name;
                changed = true;
                continue;
            }
            // Forward migration: new fields become new columns; nothing is ever dropped.
            for (const StoreField &field : model.fields) {
                if (existing.contains(field.name.toLower()))
                    continue;
                // Rows already there get NULL in the new column, so readRow() leaves the field out
                // until a save sets it.
                execute(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                .arg(quoted(model.name), quoted(field.name), columnType(field.type)));
                qCInfo(lcStore) << "Added the field" << field.name << "to" << model.name;
                changed = true;
            }
        }

        if (changed) {
            Statement write(db, QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?) "
                                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                                    .arg(quoted(metadataTable)));
            write.bindText(1, versionKey);
            write.bindText(2, ObjectStore::schemaVersion);
            write.step();
        }
        execute(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The order is a contract with readRow(): for fields title and done the columns are "id", "title"
// and "done", read back as 0, 1 and 2.
QString ObjectStore::Private::selectList(const QList<StoreField> &fields) const
{
    QStringList columns{QStringLiteral("\"id\"")};
    for (const StoreField &field : fields)
        columns.append(quoted(field.name));
    return columns.join(u", ");
}

sqlite3_stmt *ObjectStore::Private::readStatement(const StoreModel &model, Read read)
{
    QByteArray key = model.name.toUtf8();
    key.append('\0').append(char(read));
    if (sqlite3_stmt *kept = readStatementsByModel.value(key))
        return kept;
    QString sql;
    switch (read) {
    case Read::all:
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(selectList(model.fields), quoted(model.name));
        break;
    case Read::one:
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE \"id\" = ?").arg(selectList(model.fields), quoted(model.name));
        break;
    case Read::ids:
        sql = QStringLiteral("SELECT \"id\" FROM %1 ORDER BY rowid").arg(quoted(model.name));
        break;
    }
    sqlite3_stmt *statement = keptStatement(sql);
    readStatementsByModel.insert(key, statement);
    return statement;
}

StoreRecord ObjectStore::Private::readRow(const QList<StoreField> &fields, const Statement &statement) const
{
    StoreRecord record;
    record.insert(QStringLiteral("id"), QUuid::fromString(statement.columnText(0)));
    for (int i = 0; i < fields.size(); ++i) {
        const StoreField &field = fields[i];
        const int column = i + 1;
        // A NULL leaves the field out of the record instead of giving an empty value, so
        // contains() tells a stored empty text from none.
        if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL)
            continue;
        QVariant value;
        switch (field.type) {
        case StoreFieldType::text:
        case StoreFieldType::json:
            value = statement.columnText(column);
            break;
        case StoreFieldType::integer:
            value = QVariant::fromValue(qint64(sqlite3_column_int64(statement.get(), column)));
            break;
        case StoreFieldType::real:
            value = sqlite3_column_double(statement.get(), column);
            break;
        case StoreFieldType::boolean:
            value = sqlite3_column_int64(statement.get(), column) != 0;
            break;
        case StoreFieldType::date:
            value = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement.get(), column), QTimeZone::utc());
            break;
        case StoreFieldType::uuid:
            value = QUuid::fromString(statement.columnText(column));
            break;
        case StoreFieldType::blob: {
            const auto *data = static_cast<const char *>(sqlite3_column_blob(statement.get(), column));
            value = QByteArray(data, sqlite3_column_bytes(statement.get(), column));
            break;
        }
        }
        record.insert(field.name, value);
    }
    return record;
}

// Checks the type first, since SQLite would take nearly any value in any column. A QVariant
// without a value is stored as NULL.
void ObjectStore::Private::bindValue(Statement &statement, int index, const StoreModel &model,
                                     const StoreField &field, const QVariant &value) const
{
    if (!value.isValid() || value.isNull()) {
        statement.bindNull(index);
        return;
    }
    const auto wrongType = [&] {
        return ObjectStoreError(QStringLiteral("Field '%1' of model '%2' cannot hold a value of type %3")
                                    .arg(field.name, model.name, QString::fromLatin1(value.typeName())));
    };
    const int type = value.typeId();
    const bool isInteger = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Long
        || type == QMetaType::ULong || type == QMetaType::ULongLong;

    switch (field.type) {
    case StoreFieldType::text:
        if (type != QMetaType::QString)
            throw wrongType();
        statement.bindText(index, value.toString());
        return;
    case StoreFieldType::json: {
        if (type != QMetaType::QString && type != QMetaType::QByteArray)
            throw wrongType();
        const QByteArray text = type == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        if (!nlohmann::ordered_json::accept(text.constBegin(), text.constEnd()))
            throw ObjectStoreError(
                QStringLiteral("Field '%1' of model '%2' needs JSON text").arg(field.name, model.name));
        statement.bindText(index, QString::fromUtf8(text));
        return;
    }
    case StoreFieldType::integer: {
        if (!isInteger)
            throw wrongType();
        // toLongLong() would turn a larger unsigned number negative: 9223372036854775807 still
        // fits, 9223372036854775808 is refused. The other integer types accepted here fit in 64
        // signed bits.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                throw ObjectStoreError(
                    QStringLiteral("Field '%1' of model '%2': the number is too large").arg(field.name, model.name));
        }
        statement.bindInteger(index, value.toLongLong());
        return;
    }
    case StoreFieldType::real:
        if (!isInteger && type != QMetaType::Double && type != QMetaType::Float)
            throw wrongType();
        statement.bindReal(index, value.toDouble());
        return;
    case StoreFieldType::boolean:
        if (type != QMetaType::Bool)
            throw wrongType();
        statement.bindInteger(index, value.toBool() ? 1 : 0);
        return;
    case StoreFieldType::date: {
        if (type != QMetaType::QDateTime)
            throw wrongType();
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            throw ObjectStoreError(
                QStringLiteral("Field '%1' of model '%2' got an invalid date").arg(field.name, model.name));
        statement.bindInteger(index, date.toMSecsSinceEpoch());
        return;
    }
    case StoreFieldType::uuid: {
        QUuid uuid;
        if (type == QMetaType::QUuid)
            uuid = value.toUuid();
        else if (type == QMetaType::QString)
            uuid = QUuid::fromString(value.toString());
        else
            throw wrongType();
        if (uuid.isNull())
            throw ObjectStoreError(
                QStringLiteral("Field '%1' of model '%2' got no valid UUID").arg(field.name, model.name));
        statement.bindText(index, idText(uuid));
        return;
    }
    case StoreFieldType::blob:
        if (type != QMetaType::QByteArray)
            throw wrongType();
        statement.bindBlob(index, value.toByteArray());
        return;
    }
}

void ObjectStore::Private::bindId(Statement &statement, int index, const QVariant &value, const StoreModel &model) const
{
    // The key is no declared field; this one gives it the same checks and text form as a uuid
    // field. Unlike those it may not be NULL.
    static const StoreField idField{QStringLiteral("id"), StoreFieldType::uuid};
    if (!value.isValid() || value.isNull())
        throw ObjectStoreError(QStringLiteral("A record of model '%1' needs an id").arg(model.name));
    bindValue(statement, index, model, idField, value);
}

// Has to agree with bindWhere(): a null value makes IS NULL, which has no parameter, as "= NULL"
// matches no row in SQL; another value makes one parameter, bound at 1.
QString ObjectStore::Private::whereClause(const StoreModel &model, const QString &field, const QVariant &equals) const
{
    if (field != QStringLiteral("id") && !Private::field(model, field))
        throw ObjectStoreError(QStringLiteral("Model '%1' has no field '%2'").arg(model.name, field));
    if (!equals.isValid() || equals.isNull())
        return quoted(field) + QStringLiteral(" IS NULL");
    return quoted(field) + QStringLiteral(" = ?");
}

void ObjectStore::Private::bindWhere(Statement &statement, const StoreModel &model, const QString &field,
                                     const QVariant &equals) const
{
    if (!equals.isValid() || equals.isNull())
        return;
    // The field pointer is used untested, as whereClause() has thrown for an unknown name when the
    // SQL was built. It has to run first.
    if (field == QStringLiteral("id"))
        bindId(statement, 1, equals, model);
    else
        bindValue(statement, 1, model, *Private::field(model, field), equals);
}

QList<StoreRecord> ObjectStore::Private::readWhere(const StoreModel &model, const QList<StoreField> &fields,
                                                   const QString &field, const QVariant &equals) const
{
    Statement statement(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                                .arg(selectList(fields), quoted(model.name), whereClause(model, field, equals)));
    bindWhere(statement, model, field, equals);
    QList<StoreRecord> records;
    while (statement.step())
        records.append(readRow(fields, statement));
    return records;
}

// Inserts the record or updates the row with its id. Fields left out keep their value on an update
// and are NULL on an insert; a field given as a null value is set to NULL.
void ObjectStore::save(const QString &modelName, const StoreRecord &record)
{
    bool signalNow = false;
    {
        QMutexLocker lock(&d->mutex);
        const StoreModel &model = d->model(modelName);
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            if (it.key() != QStringLiteral("id") && !Private::field(model, it.key()))
                throw ObjectStoreError(QStringLiteral("Model '%1' has no field '%2'").arg(modelName, it.key()));
        }

        QList<const StoreField *> written;
        const StoreField *updatedAt = nullptr;
        // Which of the model's fields are written, to find the statement made for them before.
        QByteArray shape = modelName.toUtf8();
        shape.append('\0');
        for (const StoreField &field : model.fields) {
            // updatedAt counts as written whether or not the record holds it, and a value given by
            // the caller is replaced with the current time.
            const bool isUpdatedAt = field.name == updatedAtField && field.type == StoreFieldType::date;
            if (isUpdatedAt)
                updatedAt = &field;
            else if (record.contains(field.name))
                written.append(&field);
            // For Note with fields title, done and updatedAt, a record of id and done gives
            // "Note", NUL, "011". Equal shapes have the same columns in the same order, so the
            // statement found under one fits.
            shape.append(isUpdatedAt || record.contains(field.name) ? '1' : '0');
        }
        if (updatedAt)
            written.append(updatedAt);

        sqlite3_stmt *prepared = d->saveStatementsByShape.value(shape);
        if (!prepared) {
            // The record of id and done yields the columns "id", "done" and "updatedAt" with three
            // question marks, and sets the last two from excluded, the row that could not be
            // inserted.
            QStringList columns{QStringLiteral("\"id\"")};
            QStringList updates;
            for (const StoreField *field : written) {
                columns.append(quoted(field->name));
                updates.append(quoted(field->name) + QStringLiteral(" = excluded.") + quoted(field->name));
            }
            QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quoted(modelName), columns.join(u", "),
                                   QStringList(columns.size(), QStringLiteral("?")).join(u", "));
            // An upsert keeps the row's rowid, and with it the place in the reads. A record of an
            // id alone has nothing to set, and DO UPDATE needs an assignment, so DO NOTHING leaves
            // an existing row as it is.
            sql += updates.isEmpty() ? QStringLiteral(" ON CONFLICT(\"id\") DO NOTHING")
                                     : QStringLiteral(" ON CONFLICT(\"id\") DO UPDATE SET ") + updates.join(u", ");
            try {
                prepared = d->keptStatement(sql);
            } catch (const ObjectStoreError &error) {
                throw ObjectStoreError(QStringLiteral("Could not save %1: %2").arg(modelName, error.reason()));
            }
            d->saveStatementsByShape.insert(shape, prepared);
        }

        try {
            Statement statement(d->db, prepared);
            d->bindId(statement, 1, record.value(QStringLiteral("id")), model);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < written.size(); ++i) {
                const StoreField *field = written[i];
                const QVariant value = field == updatedAt ? QVariant(now) : record.value(field->name);
                d->bindValue(statement, i + 2, model, *field, value);
            }
            statement.step();
        } catch (const ObjectStoreError &error) {
            throw ObjectStoreError(QStringLiteral("Could not save %1: %2").arg(modelName, error.reason()));
        }
        d->noteChange(modelName, record.value(QStringLiteral("id")).toUuid());
        signalNow = d->signalsNow(modelName);
    }
    // Emitted after the lock is released, so a slot on another thread, or one that waits for such
    // a thread, can use the store.
    if (signalNow)
        emit changed(modelName);
}

std::optional<StoreRecord> ObjectStore::fetch(const QString &modelName, const QUuid &id) const
{
    QMutexLocker lock(&d->mutex);
    const StoreModel &model = d->model(modelName);
    // Declared after lock and so destroyed before it: the shared statement is reset while the
    // mutex is still held.
    Statement statement(d->db, d->readStatement(model, Private::Read::one));
    statement.bindText(1, idText(id));
    if (!statement.step())
        return std::nullopt;
    return d->readRow(model.fields, statement);
}

QList<StoreRecord> ObjectStore::fetchAll(const QString &modelName) const
{
    QMutexLocker lock(&d->mutex);
    const StoreModel &model = d->model(modelName);
    Statement statement(d->db, d->readStatement(model, Private::Read::all));
    QList<StoreRecord> records;
    while (statement.step())
        records.append(d->readRow(model.fields, statement));
    return records;
}

QList<StoreRecord> ObjectStore::fetchWhere(const QString &modelName, const QString &field, const QVariant &equals) const
{
    QMutexLocker lock(&d->mutex);
    const StoreModel &model = d->model(modelName);
    return d->readWhere(model, model.fields, field, equals);
}

// A field missing from a returned record was either not asked for or is NULL; the record does not
// tell which.
QList<StoreRecord> ObjectStore::fetchFieldsWhere(const QString &modelName, const QStringList &fields,
                                              const QString &field, const QVariant &equals) const
{
    QMutexLocker lock(&d->mutex);
    const StoreModel &model = d->model(modelName);
    QList<StoreField> chosen;
    for (const QString &name : fields) {
        if (name == QStringLiteral("id"))
            continue;
        const StoreField *found = Private::field(model, name);
        if (!found)
            throw ObjectStoreError(QStringLiteral("Model '%1' has no field '%2'").arg(modelName, name));
        chosen.append(*found);
    }
    return d->readWhere(model, chosen, field, equals);
}

// Returns the records in the order they were first saved, not in that of ids. Ids without a record
// are passed over, and a repeated one gives its record once.
QList<StoreRecord> ObjectStore::fetchAmong(const QString &modelName, const QList<QUuid> &ids) const
{
    QMutexLocker lock(&d->mutex);
    const StoreModel &model = d->model(modelName);
    QList<StoreRecord> records;
    if (ids.isEmpty())
        return records;
    // One statement for all: a temporary list of the ids keeps the bound values under SQLite's limit.
    execute(d->db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS tavo_wanted_ids (id TEXT PRIMARY KEY)"));
    execute(d->db, QStringLiteral("DELETE FROM temp.tavo_wanted_ids"));
    {
        Statement insert(d->db, QStringLiteral("INSERT OR IGNORE INTO temp.tavo_wanted_ids (id) VALUES (?)"));
        for (const QUuid &id : ids) {
            insert.bindText(1, idText(id));
            insert.step();
            // A statement that has run must be reset before it can be bound again; the next bind
            // then replaces the old id.
            sqlite3_reset(insert.get());
        }
    }
    Statement statement(d->db, QStringLiteral("SELECT %1 FROM %2 WHERE \"id\" IN (SELECT id FROM temp.tavo_wanted_ids) "
                                              "ORDER BY rowid")
                                   .arg(d->selectList(model.fields), quoted(modelName)));
    while (statement.step())
        records.append(d->readRow(model.fields, statement));
    execute(d->db, QStringLiteral("DELETE FROM temp.tavo_wanted_ids"));
    return records;
}

QList<QUuid> ObjectStore::fetchIds(const QString &modelName) const
{
    QMutexLocker lock(&d->mutex);
    Statement statement(d->db, d->readStatement(d->model(modelName), Private::Read::ids));
    QList<QUuid> ids;
    while (statement.step()) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0));
        ids.append(QUuid::fromString(QAnyStringView(QByteArrayView(text, sqlite3_column_bytes(statement.get(), 0)))));
    }
    return ids;
}

// Read before a fetch, this is the value to pass to changedSince() later: a change in between is
// then reported again rather than missed.
quint64 ObjectStore::revision() const
{
    QMutexLocker lock(&d->mutex);
    return d->revision;
}

// nullopt means that the ids cannot be named and the model has to be read again; an empty set
// means no change. Removed ids are listed like saved ones.
std::optional<QSet<QUuid>> ObjectStore::changedSince(const QString &modelName, quint64 since) const
{
    QMutexLocker lock(&d->mutex);
    d->model(modelName);
    // With a removeWhere() at revision 4, a caller at 3 gets nullopt and a caller at 4 goes on to
    // the ids, as the comparison excludes since itself.
    if (d->unknownChangeRevision.value(modelName, 0) > since)
        return std::nullopt;
    QSet<QUuid> ids;
    const auto changed = d->changedIds.constFind(modelName);
    if (changed == d->changedIds.cend())
        return ids;
    for (auto it = changed->cbegin(); it != changed->cend(); ++it)
        if (it.value() > since)
            ids.insert(it.key());
    return ids;
}

void ObjectStore::remove(const QString &modelName, const QUuid &id)
{
    bool signalNow = false;
    {
        QMutexLocker lock(&d->mutex);
        d->model(modelName);
        try {
            Statement statement(d->db, QStringLiteral("DELETE FROM %1 WHERE \"id\" = ?").arg(quoted(modelName)));
            statement.bindText(1, idText(id));
            statement.step();
        } catch (const ObjectStoreError &error) {
            throw ObjectStoreError(QStringLiteral("Could not delete from %1: %2").arg(modelName, error.reason()));
        }
        // SQLite's count for the DELETE just run: 0 for an id that was not there, which then makes
        // neither a revision nor a signal.
        if (sqlite3_changes(d->db) > 0)
            d->noteChange(modelName, id);
        // The order of the two tests matters: signalsNow() queues the model inside a transaction,
        // so it may be asked only after a real removal.
        signalNow = sqlite3_changes(d->db) > 0 && d->signalsNow(modelName);
    }
    if (signalNow)
        emit changed(modelName);
}

int ObjectStore::removeWhere(const QString &modelName, const QString &field, const QVariant &equals)
{
    int removed = 0;
    bool signalNow = false;
    {
        QMutexLocker lock(&d->mutex);
        const StoreModel &model = d->model(modelName);
        // Built outside the try, so an unknown field is reported in its own words and not as a
        // failed delete.
        const QString sql =
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(modelName), d->whereClause(model, field, equals));
        try {
            Statement statement(d->db, sql);
            d->bindWhere(statement, model, field, equals);
            statement.step();
            removed = sqlite3_changes(d->db);
            if (removed > 0)
                d->noteUnknownChange(modelName);
        } catch (const ObjectStoreError &error) {
            throw ObjectStoreError(QStringLiteral("Could not delete from %1: %2").arg(modelName, error.reason()));
        }
        signalNow = removed > 0 && d->signalsNow(modelName);
    }
    if (signalNow)
        emit changed(modelName);
    return removed;
}

// work runs with the lock held, so other threads' saves and reads wait until it ends. If it
// throws, its writes are undone and the exception goes on to the caller, who may catch it inside
// an outer transaction.
void ObjectStore::transaction(const std::function<void()> &work)
{
    QStringList committed;
    {
        QMutexLocker lock(&d->mutex);
        // Savepoints nest; the outermost one begins and commits the transaction.
        const QString savepoint = QStringLiteral("tavo_transaction_%1").arg(d->transactionDepth);
        execute(d->db, QStringLiteral("SAVEPOINT ") + savepoint);
        // The inner level starts with an empty list, so that a rollback can drop its own changes
        // and give the outer ones back.
        const QStringList outerChanges = std::exchange(d->pendingChanges, {});
        ++d->transactionDepth;
        try {
            work();
            // Releasing the outermost savepoint commits; releasing an inner one merges its writes
            // into the level around it, which can still undo them.
            execute(d->db, QStringLiteral("RELEASE ") + savepoint);
        } catch (...) {
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so it is released as
            // well. Two statements in one text need sqlite3_exec.
            const QByteArray undo =
                QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(savepoint).toUtf8();
            if (sqlite3_exec(d->db, undo.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                qCWarning(lcStore) << "Could not roll back a transaction:" << sqlite3_errmsg(d->db);
            --d->transactionDepth;
            d->pendingChanges = outerChanges;
            throw;
        }
        --d->transactionDepth;
        // With Note waiting outside and Tag, Note changed inside, the list becomes Note, Tag: each
        // model once, in the order of its first change.
        const QStringList innerChanges = std::exchange(d->pendingChanges, outerChanges);
        for (const QString &model : innerChanges)
            if (!d->pendingChanges.contains(model))
                d->pendingChanges.append(model);
        if (d->transactionDepth == 0)
            committed = std::exchange(d->pendingChanges, {});
    }
    for (const QString &model : committed)
        emit changed(model);
}
