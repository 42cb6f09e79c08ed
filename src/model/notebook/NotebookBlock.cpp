/*
 * Holds one notebook block and turns its two JSON texts into typed records on request. configJSON
 * and cachedResultJSON are kept as plain text; the typed getters parse them anew on each call and
 * give a record only when the block's kind fits, while the typed setters encode a record and store
 * the text. Configuration writes also stamp updatedAt, cache writes do not. toStoreRecord and
 * fromStoreRecord carry both texts unparsed, so a text that cannot be read survives loading and
 * saving. Field names are repeated in storeModel, toStoreRecord and fromStoreRecord and must
 * agree.
 */
#include "model/notebook/NotebookBlock.h"

#include "model/RecordSetter.h"
#include "model/StoreRecordFields.h"
#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"

// Makes a new id and delegates to the private constructor, which fromStoreRecord calls directly
// with the id it has read.
NotebookBlock::NotebookBlock(const QUuid &notebookId, NotebookBlockKind blockType, qint64 sortOrder, QObject *parent)
    : NotebookBlock(QUuid::createUuid(), notebookId, blockType, sortOrder, parent)
{
}

// Sets the ids, kind, order and both times; the remaining members keep the defaults from their
// declarations, such as a width fraction of 1.0 and empty texts.
NotebookBlock::NotebookBlock(const QUuid &id, const QUuid &notebookId, NotebookBlockKind blockType, qint64 sortOrder,
                             QObject *parent)
    : QObject(parent), m_id(id), m_notebookId(notebookId), m_blockType(blockType), m_sortOrder(sortOrder),
      m_createdAt(QDateTime::currentDateTimeUtc()), m_updatedAt(QDateTime::currentDateTimeUtc())
{
}

NotebookBlock::~NotebookBlock() = default;

TAVO_RECORD_SETTER(NotebookBlock, setNotebookId, const QUuid &, m_notebookId, notebookIdChanged)
TAVO_RECORD_SETTER(NotebookBlock, setBlockType, NotebookBlockKind, m_blockType, blockTypeChanged)
TAVO_RECORD_SETTER(NotebookBlock, setSortOrder, qint64, m_sortOrder, sortOrderChanged)
TAVO_RECORD_SETTER(NotebookBlock, setCreatedAt, const QDateTime &, m_createdAt, createdAtChanged)
TAVO_RECORD_SETTER(NotebookBlock, setUpdatedAt, const QDateTime &, m_updatedAt, updatedAtChanged)
TAVO_RECORD_SETTER(NotebookBlock, setTitle, const QString &, m_title, titleChanged)
TAVO_RECORD_SETTER(NotebookBlock, setBlockHeight, double, m_blockHeight, blockHeightChanged)
TAVO_RECORD_SETTER(NotebookBlock, setBlockWidthFraction, double, m_blockWidthFraction, blockWidthFractionChanged)
TAVO_RECORD_SETTER(NotebookBlock, setConfigJSON, const QString &, m_configJSON, configJSONChanged)
TAVO_RECORD_SETTER(NotebookBlock, setIsHiddenInDashboard, bool, m_isHiddenInDashboard, isHiddenInDashboardChanged)
TAVO_RECORD_SETTER(NotebookBlock, setDashboardInline, bool, m_dashboardInline, dashboardInlineChanged)
TAVO_RECORD_SETTER(NotebookBlock, setDashboardSortOrder, qint64, m_dashboardSortOrder, dashboardSortOrderChanged)
TAVO_RECORD_SETTER(NotebookBlock, setNotebookInline, bool, m_notebookInline, notebookInlineChanged)
TAVO_RECORD_SETTER(NotebookBlock, setCachedResultJSON, const QString &, m_cachedResultJSON, cachedResultJSONChanged)

QString NotebookBlock::textContent() const
{
    // A text block keeps its markdown in configJSON as it is, with no JSON around it, so the kind
    // has to be checked before that field is parsed.
    return m_blockType == NotebookBlockKind::text ? m_configJSON : QString();
}

void NotebookBlock::setTextContent(const QString &text)
{
    if (m_blockType == NotebookBlockKind::text)
        writeConfigJSON(text);
}

void NotebookBlock::writeConfigJSON(const QString &text)
{
    // The text goes first, so a directly connected listener to configJSONChanged still sees the
    // old updatedAt.
    setConfigJSON(text);
    // Stamped even when the text equals the stored one and setConfigJSON therefore emits nothing.
    setUpdatedAt(QDateTime::currentDateTimeUtc());
}

namespace {

// Shared by the configuration and cache getters, which pass in the text to parse. Wrong kind,
// empty text and unreadable text all come back as none; configurationProblem is what tells a
// damaged configuration from an absent one.
template <typename Record>
std::optional<Record> readRecord(const NotebookBlock &block, NotebookBlockKind kind, const QString &text)
{
    // The kind is tested before parsing so that JSON left from another kind is not taken for this
    // record, for example a chart's text after setBlockType has made the block a query.
    if (block.blockType() != kind || text.isEmpty())
        return std::nullopt;
    return config_json::read<Record>(text);
}

} // namespace

std::optional<ChartBlockConfig> NotebookBlock::chartConfig() const
{
    return readRecord<ChartBlockConfig>(*this, NotebookBlockKind::chart, m_configJSON);
}

void NotebookBlock::setChartConfig(const ChartBlockConfig &config)
{
    // If encoding gives no text, both the stored configuration and updatedAt stay as they were.
    // The kind is neither checked nor changed, so chartConfig gives the record back only on a
    // chart block.
    if (const auto text = config_json::write(config.toJson()))
        writeConfigJSON(*text);
}

std::optional<QueryBlockConfig> NotebookBlock::queryConfig() const
{
    return readRecord<QueryBlockConfig>(*this, NotebookBlockKind::query, m_configJSON);
}

void NotebookBlock::setQueryConfig(const QueryBlockConfig &config)
{
    // A failed encoding keeps the old text here too, and the caller is not told.
    if (const auto text = config_json::write(config.toJson()))
        writeConfigJSON(*text);
}

std::optional<SingleValueBlockConfig> NotebookBlock::singleValueConfig() const
{
    return readRecord<SingleValueBlockConfig>(*this, NotebookBlockKind::singleValue, m_configJSON);
}

void NotebookBlock::setSingleValueConfig(const SingleValueBlockConfig &config)
{
    if (const auto text = config_json::write(config.toJson()))
        writeConfigJSON(*text);
}

namespace {

// Parses the text to learn whether it reads, drops the record and keeps the reader's reason for
// the message.
template <typename Record>
std::optional<QString> problemReading(const QString &text)
{
    QString problem;
    if (config_json::read<Record>(text, &problem))
        return std::nullopt;
    // %1 becomes the reason that read left in problem. Checking alters nothing in the block.
    return QStringLiteral("The block's stored configuration cannot be read (%1). It is kept as it is until the block "
                          "is set up again.")
        .arg(problem);
}

} // namespace

std::optional<QString> NotebookBlock::configurationProblem() const
{
    // No text counts as not set up yet, which is different from damaged.
    if (m_configJSON.isEmpty())
        return std::nullopt;
    // One case per kind and no default, so a compiler can warn when a kind is added without
    // deciding how its text is checked.
    switch (m_blockType) {
    case NotebookBlockKind::chart: return problemReading<ChartBlockConfig>(m_configJSON);
    case NotebookBlockKind::query: return problemReading<QueryBlockConfig>(m_configJSON);
    case NotebookBlockKind::singleValue: return problemReading<SingleValueBlockConfig>(m_configJSON);
    // Markdown is free text; parsing it as JSON would report ordinary prose as damaged.
    case NotebookBlockKind::text: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CachedQueryData> NotebookBlock::cachedQueryData() const
{
    // The same checks as in queryConfig but on the other text, so a block can have a readable
    // configuration and no usable cache, or the reverse.
    return readRecord<CachedQueryData>(*this, NotebookBlockKind::query, m_cachedResultJSON);
}

void NotebookBlock::setCachedQueryData(const CachedQueryData &data)
{
    // Calls the plain setter and not writeConfigJSON, which would stamp updatedAt and overwrite
    // the configuration.
    if (const auto text = data.toJsonText())
        setCachedResultJSON(*text);
}

std::optional<CachedSingleValue> NotebookBlock::cachedSingleValue() const
{
    return readRecord<CachedSingleValue>(*this, NotebookBlockKind::singleValue, m_cachedResultJSON);
}

void NotebookBlock::setCachedSingleValue(const CachedSingleValue &value)
{
    if (const auto text = value.toJsonText())
        setCachedResultJSON(*text);
}

std::optional<CachedChartData> NotebookBlock::cachedChartData() const
{
    return readRecord<CachedChartData>(*this, NotebookBlockKind::chart, m_cachedResultJSON);
}

void NotebookBlock::setCachedChartData(const CachedChartData &data)
{
    // The three cache setters share the one cachedResultJSON field, so a write replaces whatever
    // result was there.
    if (const auto text = data.toJsonText())
        setCachedResultJSON(*text);
}

const StoreModel &NotebookBlock::storeModel()
{
    using T = StoreFieldType;
    static const StoreModel model{storeModelName,
                                  {
                                      {QStringLiteral("notebookId"), T::uuid},
                                      {QStringLiteral("blockType"), T::text},
                                      {QStringLiteral("sortOrder"), T::integer},
                                      {QStringLiteral("createdAt"), T::date},
                                      {QStringLiteral("updatedAt"), T::date},
                                      {QStringLiteral("title"), T::text},
                                      {QStringLiteral("blockHeight"), T::real},
                                      {QStringLiteral("blockWidthFraction"), T::real},
                                      {QStringLiteral("configJSON"), T::text},
                                      {QStringLiteral("isHiddenInDashboard"), T::boolean},
                                      {QStringLiteral("dashboardInline"), T::boolean},
                                      {QStringLiteral("dashboardSortOrder"), T::integer},
                                      {QStringLiteral("notebookInline"), T::boolean},
                                      {QStringLiteral("cachedResultJSON"), T::text},
                                  }};
    return model;
}

StoreRecord NotebookBlock::toStoreRecord() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("notebookId"), m_notebookId},
            {QStringLiteral("blockType"), rawValue(m_blockType)},
            {QStringLiteral("sortOrder"), m_sortOrder},
            {QStringLiteral("createdAt"), m_createdAt},
            {QStringLiteral("updatedAt"), m_updatedAt},
            {QStringLiteral("title"), m_title},
            {QStringLiteral("blockHeight"), m_blockHeight},
            {QStringLiteral("blockWidthFraction"), m_blockWidthFraction},
            {QStringLiteral("configJSON"), m_configJSON},
            {QStringLiteral("isHiddenInDashboard"), m_isHiddenInDashboard},
            {QStringLiteral("dashboardInline"), m_dashboardInline},
            {QStringLiteral("dashboardSortOrder"), m_dashboardSortOrder},
            {QStringLiteral("notebookInline"), m_notebookInline},
            {QStringLiteral("cachedResultJSON"), m_cachedResultJSON}};
}

std::unique_ptr<NotebookBlock> NotebookBlock::fromStoreRecord(const StoreRecord &record, QObject *parent)
{
    using namespace store_fields;
    const auto id = uuid(record, QStringLiteral("id"));
    const auto notebookId = uuid(record, QStringLiteral("notebookId"));
    const auto kind = fromRawValue<NotebookBlockKind>(text(record, QStringLiteral("blockType")).value_or(QString()));
    // A block without its own id, its notebook's id or a known kind cannot be placed or
    // interpreted, so these three have no fallback.
    if (!id || !notebookId || !kind)
        return nullptr;
    // The record's id, not a new one made only to be replaced.
    std::unique_ptr<NotebookBlock> block(
        new NotebookBlock(*id, *notebookId, *kind, integer(record, QStringLiteral("sortOrder")).value_or(0), parent));
    // Members are assigned directly from here on, so loading emits no signals and does not stamp
    // updatedAt. A missing date keeps the construction time.
    block->m_createdAt = date(record, QStringLiteral("createdAt")).value_or(block->m_createdAt);
    block->m_updatedAt = date(record, QStringLiteral("updatedAt")).value_or(block->m_updatedAt);
    block->m_title = text(record, QStringLiteral("title")).value_or(QString());
    // This and the following fallbacks repeat the member defaults in the header, so a record
    // lacking a field loads like a new block. Keep the two in step.
    block->m_blockHeight = real(record, QStringLiteral("blockHeight")).value_or(defaultHeight);
    block->m_blockWidthFraction = real(record, QStringLiteral("blockWidthFraction")).value_or(1.0);
    block->m_configJSON = text(record, QStringLiteral("configJSON")).value_or(QString());
    block->m_isHiddenInDashboard = boolean(record, QStringLiteral("isHiddenInDashboard")).value_or(false);
    block->m_dashboardInline = boolean(record, QStringLiteral("dashboardInline")).value_or(false);
    block->m_dashboardSortOrder = integer(record, QStringLiteral("dashboardSortOrder")).value_or(0);
    block->m_notebookInline = boolean(record, QStringLiteral("notebookInline")).value_or(false);
    block->m_cachedResultJSON = text(record, QStringLiteral("cachedResultJSON")).value_or(QString());
    return block;
}
