#pragma once

#include "model/notebook/NotebookKinds.h"
#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// A titled document made of blocks. Blocks and agent chats name it by its id; the record holds
// no references of its own. Every setter emits its own signal and changed() only on a real change.
class Notebook : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultTitle = QStringLiteral("Untitled Notebook");

    explicit Notebook(const QString &title = defaultTitle, const QString &descriptionText = QString(),
                      NotebookStatus status = NotebookStatus::exploratory, QObject *parent = nullptr);
    ~Notebook() override;

    QUuid id() const { return m_id; }
    QString title() const { return m_title; }
    QString descriptionText() const { return m_descriptionText; }
    NotebookStatus status() const { return m_status; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }
    bool isPublished() const { return m_isPublished; }
    std::optional<QDateTime> lastRefreshedAt() const { return m_lastRefreshedAt; }

    void setTitle(const QString &value);
    void setDescriptionText(const QString &value);
    void setStatus(NotebookStatus value);
    void setCreatedAt(const QDateTime &value);
    void setUpdatedAt(const QDateTime &value);
    void setIsPublished(bool value);
    void setLastRefreshedAt(const std::optional<QDateTime> &value);

    static inline const QString storeModelName = QStringLiteral("Notebook");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    // Nothing when the id is missing or the status is no raw value.
    static std::unique_ptr<Notebook> fromStoreRecord(const StoreRecord &record, QObject *parent = nullptr);

    // Same stored record: same id, whatever the fields hold.
    bool isSameRecord(const Notebook &other) const { return m_id == other.m_id; }

signals:
    void changed();
    void titleChanged();
    void descriptionTextChanged();
    void statusChanged();
    void createdAtChanged();
    void updatedAtChanged();
    void isPublishedChanged();
    void lastRefreshedAtChanged();

private:
    QUuid m_id;
    QString m_title;
    QString m_descriptionText;
    NotebookStatus m_status;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    bool m_isPublished = false;
    std::optional<QDateTime> m_lastRefreshedAt;
};
