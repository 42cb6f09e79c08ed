#pragma once

#include "model/notebook/NotebookKinds.h"
#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

struct CachedChartData;
struct CachedQueryData;
struct CachedSingleValue;
struct ChartBlockConfig;
struct QueryBlockConfig;
struct SingleValueBlockConfig;

// One block of a notebook: a chart, a query, a single value or markdown text. It names its
// notebook by notebookId; deleting the notebook through NotebookStore deletes its blocks.
// Every setter emits its own signal and changed() only on a real change.
class NotebookBlock : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultHeight = 380;

    NotebookBlock(const QUuid &notebookId, NotebookBlockKind blockType, qint64 sortOrder, QObject *parent = nullptr);
    ~NotebookBlock() override;

    QUuid id() const { return m_id; }
    QUuid notebookId() const { return m_notebookId; }
    NotebookBlockKind blockType() const { return m_blockType; }
    qint64 sortOrder() const { return m_sortOrder; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }
    QString title() const { return m_title; }
    double blockHeight() const { return m_blockHeight; }
    double blockWidthFraction() const { return m_blockWidthFraction; }
    QString configJSON() const { return m_configJSON; }
    bool isHiddenInDashboard() const { return m_isHiddenInDashboard; }
    bool dashboardInline() const { return m_dashboardInline; }
    qint64 dashboardSortOrder() const { return m_dashboardSortOrder; }
    bool notebookInline() const { return m_notebookInline; }
    QString cachedResultJSON() const { return m_cachedResultJSON; }

    void setNotebookId(const QUuid &value);
    void setBlockType(NotebookBlockKind value);
    void setSortOrder(qint64 value);
    void setCreatedAt(const QDateTime &value);
    void setUpdatedAt(const QDateTime &value);
    void setTitle(const QString &value);
    void setBlockHeight(double value);
    void setBlockWidthFraction(double value);
    void setConfigJSON(const QString &value);
    void setIsHiddenInDashboard(bool value);
    void setDashboardInline(bool value);
    void setDashboardSortOrder(qint64 value);
    void setNotebookInline(bool value);
    void setCachedResultJSON(const QString &value);

    // The markdown of a text block; empty for other kinds, whose writes are ignored. A write
    // stamps updatedAt.
    QString textContent() const;
    void setTextContent(const QString &text);

    // The typed configurations: none unless the block is of the matching kind and its
    // configJSON reads as the record. A write stores the encoded record whatever the kind and
    // stamps updatedAt.
    std::optional<ChartBlockConfig> chartConfig() const;
    void setChartConfig(const ChartBlockConfig &config);
    std::optional<QueryBlockConfig> queryConfig() const;
    void setQueryConfig(const QueryBlockConfig &config);
    std::optional<SingleValueBlockConfig> singleValueConfig() const;
    void setSingleValueConfig(const SingleValueBlockConfig &config);
    // The sentence saying that a stored configuration does not read as the block's record (a
    // damaged or foreign text), and why: none when it reads, when there is none, and for text blocks.
    std::optional<QString> configurationProblem() const;

    // The last result of a query block: none unless the block is a query block and its
    // cachedResultJSON reads as the record. A write stores the encoded record; a cache is no
    // edit of the block, so updatedAt stays.
    std::optional<CachedQueryData> cachedQueryData() const;
    void setCachedQueryData(const CachedQueryData &data);
    // The same for a single-value block's figure and a chart block's points. A record that cannot
    // be written as JSON leaves the cache as it was.
    std::optional<CachedSingleValue> cachedSingleValue() const;
    void setCachedSingleValue(const CachedSingleValue &value);
    std::optional<CachedChartData> cachedChartData() const;
    void setCachedChartData(const CachedChartData &data);

    static inline const QString storeModelName = QStringLiteral("NotebookBlock");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    // Nothing when an id is missing or the kind is no raw value.
    static std::unique_ptr<NotebookBlock> fromStoreRecord(const StoreRecord &record, QObject *parent = nullptr);

    // Same stored record: same id, whatever the fields hold.
    bool isSameRecord(const NotebookBlock &other) const { return m_id == other.m_id; }

signals:
    void changed();
    void notebookIdChanged();
    void blockTypeChanged();
    void sortOrderChanged();
    void createdAtChanged();
    void updatedAtChanged();
    void titleChanged();
    void blockHeightChanged();
    void blockWidthFractionChanged();
    void configJSONChanged();
    void isHiddenInDashboardChanged();
    void dashboardInlineChanged();
    void dashboardSortOrderChanged();
    void notebookInlineChanged();
    void cachedResultJSONChanged();

private:
    // A block with the given id, as the store reads one back.
    NotebookBlock(const QUuid &id, const QUuid &notebookId, NotebookBlockKind blockType, qint64 sortOrder, QObject *parent);
    // Stores a configuration's text and then stamps updatedAt.
    void writeConfigJSON(const QString &text);

    QUuid m_id;
    QUuid m_notebookId;
    NotebookBlockKind m_blockType;
    qint64 m_sortOrder;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    QString m_title;
    double m_blockHeight = defaultHeight;
    double m_blockWidthFraction = 1.0;
    QString m_configJSON;
    bool m_isHiddenInDashboard = false;
    bool m_dashboardInline = false;
    qint64 m_dashboardSortOrder = 0;
    bool m_notebookInline = false;
    QString m_cachedResultJSON;
};
