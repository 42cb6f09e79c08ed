// The object store opened on a damaged file: it either opens and works, or refuses with
// ObjectStoreError and leaves the file exactly as it was.
#include "FuzzSupport.h"

#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "platform/ObjectStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

#include <unistd.h>

namespace {

// Each run opens a new connection: its lookaside slots and the library's memory statistics cost
// more than the store's own work under AddressSanitizer, and the store relies on neither.
const bool sqliteConfigured = [] {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)sqliteConfigured;
    static QTemporaryDir folder;
    static const QList<StoreModel> models{Connection::storeModel(), QueryHistoryEntry::storeModel(),
                                          RecentTableEntry::storeModel()};
    const QString path = folder.filePath(QStringLiteral("default.store"));
    const QByteArray content = fuzzBytes(data, size);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) && file.write(content) == content.size(),
                   path);
    }
    try {
        ObjectStore store(path, models);
        try {
            for (const StoreModel &model : models)
                (void)store.fetchAll(model.name);
            const QUuid id = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
            StoreRecord record{{QStringLiteral("id"), QVariant::fromValue(id)},
                               {QStringLiteral("tableName"), QStringLiteral("fuzz")}};
            store.save(RecentTableEntry::storeModelName, record);
            const std::optional<StoreRecord> saved = store.fetch(RecentTableEntry::storeModelName, id);
            FUZZ_CHECK(saved && saved->value(QStringLiteral("tableName")) == QStringLiteral("fuzz"), path);
        } catch (const ObjectStoreError &) {
        }
    } catch (const ObjectStoreError &error) {
        FUZZ_CHECK(!error.reason().isEmpty(), path);
        FUZZ_CHECK(readAll(path) == content, error.reason());
    }
    // Plain unlinks: QFile::remove took a twentieth of each run for four files.
    const std::string base = QFile::encodeName(path).toStdString();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((base + suffix).c_str());
    return 0;
}
