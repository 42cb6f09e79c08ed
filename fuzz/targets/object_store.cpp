// The object store reading rows that another writer left in its file: any value of any kind in
// any column, any id. Every read gives records whose fields hold their declared types (or refuses
// with ObjectStoreError), the ids agree between the readers, and a record read and saved again
// reads back the same.
//
// One store stays open for the whole run and the rows are replaced between inputs: opening a
// store parses its schema, which cost ten times the reading of the rows.
#include "FuzzSupport.h"

#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The application's models, and one with a field of every kind the store knows.
QList<StoreModel> storeModels()
{
    using T = StoreFieldType;
    const StoreModel everyKind{QStringLiteral("FuzzEveryKind"),
                               {{QStringLiteral("text"), T::text},
                                {QStringLiteral("integer"), T::integer},
                                {QStringLiteral("real"), T::real},
                                {QStringLiteral("boolean"), T::boolean},
                                {QStringLiteral("date"), T::date},
                                {QStringLiteral("uuid"), T::uuid},
                                {QStringLiteral("blob"), T::blob},
                                {QStringLiteral("json"), T::json},
                                {QStringLiteral("updatedAt"), T::date}}};
    return {Connection::storeModel(), QueryHistoryEntry::storeModel(), RecentTableEntry::storeModel(), everyKind};
}

using StatementPointer = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// The other writer: a plain connection to the store's file with a statement per model.
struct Writer {
    sqlite3 *db = nullptr;
    std::vector<StatementPointer> inserts;
    std::vector<StatementPointer> clears;
    // Prepared once: parsing them again for every input cost as much as a tenth of the run.
    StatementPointer begin{nullptr, &sqlite3_finalize};
    StatementPointer commit{nullptr, &sqlite3_finalize};

    StatementPointer prepare(const QString &sql) const
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        FUZZ_CHECK(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) == SQLITE_OK,
                   QString::fromUtf8(sqlite3_errmsg(db)));
        return StatementPointer(statement, &sqlite3_finalize);
    }
    void run(const char *sql) const
    {
        FUZZ_CHECK(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    void run(const StatementPointer &statement) const
    {
        const int result = sqlite3_step(statement.get());
        sqlite3_reset(statement.get());
        FUZZ_CHECK(result == SQLITE_DONE, QString::fromUtf8(sqlite3_errmsg(db)));
    }
};

struct Fixture {
    QTemporaryDir folder;
    QList<StoreModel> models = storeModels();
    std::unique_ptr<ObjectStore> store;
    Writer writer;
    std::vector<bool> written = std::vector<bool>(size_t(models.size()), false);

    Fixture()
    {
        const QString path = folder.filePath(QStringLiteral("default.store"));
        store = std::make_unique<ObjectStore>(path, models);
        FUZZ_CHECK(sqlite3_open_v2(QFile::encodeName(path).constData(), &writer.db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
                   path);
        sqlite3_busy_timeout(writer.db, 5000);
        // The other writer's commits need not reach the disk: syncing each took a third of a run.
        writer.run("PRAGMA synchronous=OFF");
        writer.begin = writer.prepare(QStringLiteral("BEGIN IMMEDIATE"));
        writer.commit = writer.prepare(QStringLiteral("COMMIT"));
        for (const StoreModel &model : std::as_const(models)) {
            QStringList columns{QStringLiteral("\"id\"")};
            for (const StoreField &field : model.fields)
                columns.append(QLatin1Char('"') + field.name + QLatin1Char('"'));
            writer.inserts.push_back(writer.prepare(QStringLiteral("INSERT OR REPLACE INTO \"%1\" (%2) VALUES (%3)")
                                                        .arg(model.name, columns.join(u", "),
                                                             QStringList(columns.size(), QStringLiteral("?")).join(u", "))));
            writer.clears.push_back(writer.prepare(QStringLiteral("DELETE FROM \"%1\"").arg(model.name)));
        }
    }
    ~Fixture()
    {
        writer.inserts.clear();
        writer.clears.clear();
        writer.begin.reset();
        writer.commit.reset();
        sqlite3_close_v2(writer.db);
        store.reset();
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// One value as another writer may have stored it: any of SQLite's kinds, or an id in the store's
// own spelling.
void bindAnyValue(FuzzedDataProvider &provider, sqlite3_stmt *statement, int index)
{
    switch (provider.ConsumeIntegralInRange(0, 5)) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, provider.ConsumeIntegral<sqlite3_int64>());
        break;
    case 2:
        sqlite3_bind_double(statement, index, provider.ConsumeFloatingPoint<double>());
        break;
    case 3: {
        const std::string text = provider.ConsumeRandomLengthString(48);
        sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: {
        const std::string bytes = provider.ConsumeRandomLengthString(48);
        sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::string bytes = provider.ConsumeBytesAsString(16);
        const QByteArray id = QUuid::fromRfc4122(QByteArray::fromStdString(bytes.size() == 16 ? bytes : std::string(16, '\0')))
                                  .toString(QUuid::WithoutBraces)
                                  .toUtf8();
        sqlite3_bind_text(statement, index, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The rows of this input replace those of the last; gives which models got rows.
std::vector<bool> writeRows(FuzzedDataProvider &provider, Fixture &f)
{
    std::vector<bool> written(size_t(f.models.size()), false);
    f.writer.run(f.writer.begin);
    // Only the models the last input wrote (and the store saved to) hold rows.
    for (size_t m = 0; m < f.written.size(); ++m) {
        if (!f.written[m])
            continue;
        sqlite3_step(f.writer.clears[m].get());
        sqlite3_reset(f.writer.clears[m].get());
    }
    const int rows = provider.ConsumeIntegralInRange(0, 4);
    for (int row = 0; row < rows && provider.remaining_bytes() > 0; ++row) {
        const auto model = provider.ConsumeIntegralInRange<qsizetype>(0, f.models.size() - 1);
        sqlite3_stmt *insert = f.writer.inserts[size_t(model)].get();
        const int columns = sqlite3_bind_parameter_count(insert);
        for (int column = 1; column <= columns; ++column)
            bindAnyValue(provider, insert, column);
        // A NULL id breaks the column's NOT NULL: that row is refused, as the store's own schema wants.
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        written[size_t(model)] = true;
    }
    f.writer.run(f.writer.commit);
    f.written = written;
    return written;
}

int declaredType(StoreFieldType type)
{
    switch (type) {
    case StoreFieldType::text:
    case StoreFieldType::json:
        return QMetaType::QString;
    case StoreFieldType::integer:
        return QMetaType::LongLong;
    case StoreFieldType::real:
        return QMetaType::Double;
    case StoreFieldType::boolean:
        return QMetaType::Bool;
    case StoreFieldType::date:
        return QMetaType::QDateTime;
    case StoreFieldType::uuid:
        return QMetaType::QUuid;
    case StoreFieldType::blob:
        break;
    }
    return QMetaType::QByteArray;
}

QString described(const StoreModel &model, const StoreRecord &record)
{
    QStringList fields;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        fields.append(it.key() + QLatin1Char('=') + it.value().toString());
    return model.name + QLatin1String(": ") + fields.join(u", ");
}

void checkRecords(const StoreModel &model, const QList<StoreRecord> &records)
{
    for (const StoreRecord &record : records) {
        FUZZ_CHECK(record.value(QStringLiteral("id")).typeId() == QMetaType::QUuid, described(model, record));
        for (const StoreField &field : model.fields) {
            const auto value = record.constFind(field.name);
            FUZZ_CHECK(value == record.cend() || value->typeId() == declaredType(field.type), described(model, record));
        }
    }
}

// Saving a record that was read gives it back as it was, but for the time of the save.
void checkSavedAgain(ObjectStore &store, const StoreModel &model, const StoreRecord &record)
{
    try {
        store.save(model.name, record);
    } catch (const ObjectStoreError &error) {
        // A value the store would not write itself (no UUID, no JSON, no date) is refused, clearly.
        FUZZ_CHECK(!error.reason().isEmpty(), described(model, record));
        return;
    }
    const std::optional<StoreRecord> saved = store.fetch(model.name, record.value(QStringLiteral("id")).toUuid());
    FUZZ_CHECK(saved.has_value(), described(model, record));
    StoreRecord expected = record;
    StoreRecord actual = *saved;
    expected.remove(QStringLiteral("updatedAt"));
    actual.remove(QStringLiteral("updatedAt"));
    FUZZ_CHECK(actual == expected, described(model, record) + QLatin1String(" came back as ") + described(model, *saved));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    (void)fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fixture &f = fixture();
    FuzzedDataProvider provider(data, size);
    const std::vector<bool> written = writeRows(provider, f);
    for (qsizetype m = 0; m < f.models.size(); ++m) {
        if (!written[size_t(m)])
            continue;
        const StoreModel &model = f.models[m];
        QList<StoreRecord> records;
        try {
            records = f.store->fetchAll(model.name);
        } catch (const ObjectStoreError &error) {
            FUZZ_CHECK(!error.reason().isEmpty(), model.name);
            continue;
        }
        if (records.isEmpty())
            continue;
        checkRecords(model, records);
        const QList<QUuid> ids = f.store->fetchIds(model.name);
        FUZZ_CHECK(ids.size() == records.size(), model.name);
        for (qsizetype i = 0; i < ids.size(); ++i)
            FUZZ_CHECK(ids[i] == records[i].value(QStringLiteral("id")).toUuid(), described(model, records[i]));
        checkSavedAgain(*f.store, model, records.first());
    }
    return 0;
}
