#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;

enum class StoreFieldType { text, integer, real, boolean, date, uuid, blob, json };

struct StoreField {
    QString name;
    StoreFieldType type;
};

// "id" (UUID primary key) is implicit.
struct StoreModel {
    QString name;
    QList<StoreField> fields;
};

// Field name -> value: QString (text, json text), qint64, double, bool, QDateTime, QUuid, QByteArray;
// "id" -> QUuid. An absent or null value is stored as NULL and read back absent.
using StoreRecord = QVariantMap;

class ObjectStoreError : public std::runtime_error {
public:
    explicit ObjectStoreError(const QString &reason);
    QString reason() const;
};

// The application's persistent records over one SQLite file: one table per model,
// UUID primary keys, every save written at once.
class ObjectStore : public QObject {
    Q_OBJECT
public:
    static inline const QString schemaVersion = QStringLiteral("1.0.0");

    // Throws ObjectStoreError when the file is not a usable store or was written by a newer schema.
    explicit ObjectStore(const QString &filePath, const QList<StoreModel> &models, QObject *parent = nullptr);
    ~ObjectStore() override;

    // "<XDG data>/doc.tavo", created if missing.
    static QString storeFolder();
    // storeFolder() + "/default.store".
    static QString defaultStorePath();

    QString filePath() const;
    QList<StoreModel> models() const;

    // A first start places its new store without waiting for the disk: until syncPlacement() has
    // written it out, this file beside it says so, and a start that finds it beside a store it cannot
    // read builds the store anew instead of refusing it, as none of it was surely on the disk.
    static QString placementMarkPath(const QString &storePath);
    // Writes a store placed without waiting for the disk out to it and takes the mark away; does
    // nothing for one already written out. Waits for the disk, so a start calls it once its first
    // frame is out; any thread may, and the destructor does when nobody did.
    void syncPlacement();

    // Inserts or updates by "id" (required). Only the fields present in the record are written:
    // a field left out keeps its stored value (NULL for a new record), a null QVariant clears it.
    // A model's "updatedAt" date is set to now on every save. Throws ObjectStoreError on an unknown
    // model or field, a value of the wrong type, or a failed write.
    void save(const QString &model, const StoreRecord &record);
    // Dates come back in UTC. Records come in the order they were first saved.
    std::optional<StoreRecord> fetch(const QString &model, const QUuid &id) const;
    QList<StoreRecord> fetchAll(const QString &model) const;
    QList<StoreRecord> fetchWhere(const QString &model, const QString &field, const QVariant &equals) const;
    // As fetchWhere, reading only "id" and the chosen fields: a large field left out costs nothing.
    QList<StoreRecord> fetchFieldsWhere(const QString &model, const QStringList &fields, const QString &field,
                                        const QVariant &equals) const;
    // The records among ids (absent ones left out) and every record's id, both in store order.
    QList<StoreRecord> fetchAmong(const QString &model, const QList<QUuid> &ids) const;
    QList<QUuid> fetchIds(const QString &model) const;
    void remove(const QString &model, const QUuid &id);
    // A null equals matches NULL fields. Returns the number of records removed.
    int removeWhere(const QString &model, const QString &field, const QVariant &equals);

    // Runs work as one transaction: the saves and removals inside it are written together, or
    // not at all when work throws (the exception is passed on). Each model that changed signals
    // once, after the commit. Other threads wait until it is done; a nested call joins it.
    void transaction(const std::function<void()> &work);

    // A count that every save and removal raises, for readers that keep what they read.
    quint64 revision() const;
    // The ids of the model's records saved or removed since revision() gave `since`, rolled-back
    // writes included; nullopt when that is not known (a removal by field), so the reader reads all.
    std::optional<QSet<QUuid>> changedSince(const QString &model, quint64 since) const;

signals:
    void changed(const QString &model);

private:
    struct Private;
    Private *d;
};
