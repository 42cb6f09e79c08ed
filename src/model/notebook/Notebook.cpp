/*
 * Converts a notebook between a live QObject and the flat record the object store keeps. A new
 * notebook starts with a fresh id and the current time, and the generated setters change it
 * afterwards. toStoreRecord writes its fields out and fromStoreRecord builds the same notebook
 * back from them. The field names are repeated as strings in storeModel, toStoreRecord and
 * fromStoreRecord, so adding or renaming a field means changing the three together.
 */
#include "model/notebook/Notebook.h"

#include "model/RecordSetter.h"
#include "model/StoreRecordFields.h"

Notebook::Notebook(const QString &title, const QString &descriptionText, NotebookStatus status, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_title(title), m_descriptionText(descriptionText), m_status(status),
      m_createdAt(QDateTime::currentDateTimeUtc()), m_updatedAt(QDateTime::currentDateTimeUtc())
{
}

Notebook::~Notebook() = default;

TAVO_RECORD_SETTER(Notebook, setTitle, const QString &, m_title, titleChanged)
TAVO_RECORD_SETTER(Notebook, setDescriptionText, const QString &, m_descriptionText, descriptionTextChanged)
TAVO_RECORD_SETTER(Notebook, setStatus, NotebookStatus, m_status, statusChanged)
TAVO_RECORD_SETTER(Notebook, setCreatedAt, const QDateTime &, m_createdAt, createdAtChanged)
TAVO_RECORD_SETTER(Notebook, setUpdatedAt, const QDateTime &, m_updatedAt, updatedAtChanged)
TAVO_RECORD_SETTER(Notebook, setIsPublished, bool, m_isPublished, isPublishedChanged)
TAVO_RECORD_SETTER(Notebook, setLastRefreshedAt, const std::optional<QDateTime> &, m_lastRefreshedAt, lastRefreshedAtChanged)

const StoreModel &Notebook::storeModel()
{
    using T = StoreFieldType;
    // Built on the first call and shared by later ones. The id is not listed here, although
    // toStoreRecord writes it and fromStoreRecord requires it.
    static const StoreModel model{storeModelName,
                                  {
                                      {QStringLiteral("title"), T::text},
                                      {QStringLiteral("descriptionText"), T::text},
                                      {QStringLiteral("status"), T::text},
                                      {QStringLiteral("createdAt"), T::date},
                                      {QStringLiteral("updatedAt"), T::date},
                                      {QStringLiteral("isPublished"), T::boolean},
                                      {QStringLiteral("lastRefreshedAt"), T::date},
                                  }};
    return model;
}

StoreRecord Notebook::toStoreRecord() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("title"), m_title},
            {QStringLiteral("descriptionText"), m_descriptionText},
            {QStringLiteral("status"), rawValue(m_status)},
            {QStringLiteral("createdAt"), m_createdAt},
            {QStringLiteral("updatedAt"), m_updatedAt},
            {QStringLiteral("isPublished"), m_isPublished},
            {QStringLiteral("lastRefreshedAt"), store_fields::optionalValue(m_lastRefreshedAt)}};
}

std::unique_ptr<Notebook> Notebook::fromStoreRecord(const StoreRecord &record, QObject *parent)
{
    using namespace store_fields;
    const auto id = uuid(record, QStringLiteral("id"));
    const auto status = fromRawValue<NotebookStatus>(text(record, QStringLiteral("status")).value_or(QString()));
    // Checked before anything is built, which also makes the dereferences of id and status below
    // valid. The other fields have fallbacks.
    if (!id || !status)
        return nullptr;
    // The constructor makes a new id and takes the current time; the lines below put the stored
    // values in their place. They assign the members directly, so loading emits no change signals.
    auto notebook = std::make_unique<Notebook>(text(record, QStringLiteral("title")).value_or(defaultTitle),
                                               text(record, QStringLiteral("descriptionText")).value_or(QString()),
                                               *status, parent);
    notebook->m_id = *id;
    // A record without this date keeps the constructor's value, the time of loading.
    notebook->m_createdAt = date(record, QStringLiteral("createdAt")).value_or(notebook->m_createdAt);
    notebook->m_updatedAt = date(record, QStringLiteral("updatedAt")).value_or(notebook->m_updatedAt);
    notebook->m_isPublished = boolean(record, QStringLiteral("isPublished")).value_or(false);
    // No fallback: an absent date stays empty.
    notebook->m_lastRefreshedAt = date(record, QStringLiteral("lastRefreshedAt"));
    return notebook;
}
