// Notebook blocks as the store holds them. The first input line is a block's configuration and the
// second its cached result, read as every kind's record: a text that reads gives a value that,
// written and read again, is the same value and the same text; one that does not read is no value
// (never an exception). The bytes after the second line are the stored layout fields of a few
// blocks, laid out on the notebook canvas and the dashboard: every frame is finite and stays in
// its row.
#include "FuzzSupport.h"

#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

namespace {

const QUuid notebookId = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));

// The blocks a value is written into, one of each kind for the whole run: each is left holding no
// text after an input, as a new block would be.
NotebookBlock &scratchBlock(NotebookBlockKind kind)
{
    static NotebookBlock chart(notebookId, NotebookBlockKind::chart, 0);
    static NotebookBlock query(notebookId, NotebookBlockKind::query, 0);
    static NotebookBlock singleValue(notebookId, NotebookBlockKind::singleValue, 0);
    switch (kind) {
    case NotebookBlockKind::chart: return chart;
    case NotebookBlockKind::query: return query;
    default: return singleValue;
    }
}

// The tree is the text a block holds, parsed once for every kind; the record read from it, written
// into a block and read from there, is the same value, and written again the same text.
template <typename Record>
void checkRoundTrip(NotebookBlockKind kind, const std::optional<json_coding::Json> &tree, const QString &text, bool cached,
                    std::optional<Record> (NotebookBlock::*read)() const, void (NotebookBlock::*write)(const Record &))
{
    if (!tree)
        return;
    const std::optional<Record> value = config_json::decode<Record>(*tree);
    if (!value)
        return;
    NotebookBlock &block = scratchBlock(kind);
    const auto clear = [&] { cached ? block.setCachedResultJSON(QString()) : block.setConfigJSON(QString()); };
    const auto writtenText = [&](const Record &record) {
        clear();
        (block.*write)(record);
        return cached ? block.cachedResultJSON() : block.configJSON();
    };
    const QString rewritten = writtenText(*value);
    // A value JSON cannot hold is not written.
    if (!rewritten.isEmpty()) {
        const std::optional<Record> again = (block.*read)();
        FUZZ_CHECK(again && *again == *value, text + QStringLiteral("\n") + rewritten);
        FUZZ_CHECK(writtenText(*again) == rewritten, rewritten);
    }
    clear();
}

// A block's text as each kind's read of it sees it: none when empty, else its tree when it is JSON.
std::optional<json_coding::Json> treeOf(const QString &text)
{
    return text.isEmpty() ? std::nullopt : config_json::parse(text);
}

bool finite(const QRectF &frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
}

void checkLayouts(FuzzedDataProvider &provider)
{
    constexpr NotebookBlockKind kinds[] = {NotebookBlockKind::chart, NotebookBlockKind::text,
                                           NotebookBlockKind::singleValue, NotebookBlockKind::query};
    // The stored record of a new block of each kind, given an id of its own below.
    static const std::vector<StoreRecord> records = [&] {
        std::vector<StoreRecord> made;
        for (const NotebookBlockKind kind : kinds)
            made.push_back(NotebookBlock(notebookId, kind, 0).toStoreRecord());
        return made;
    }();
    QList<std::shared_ptr<NotebookBlock>> blocks;
    std::vector<NotebookLayoutBlock> canvasBlocks;
    const int count = provider.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < count; ++i) {
        StoreRecord record = records[provider.ConsumeIntegralInRange(0, 3)];
        record[QStringLiteral("id")] = QUuid(uint(i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        record[QStringLiteral("sortOrder")] = qint64(i);
        record[QStringLiteral("blockHeight")] = provider.ConsumeFloatingPoint<double>();
        record[QStringLiteral("blockWidthFraction")] = provider.ConsumeFloatingPoint<double>();
        record[QStringLiteral("dashboardInline")] = provider.ConsumeBool();
        record[QStringLiteral("notebookInline")] = provider.ConsumeBool();
        std::shared_ptr<NotebookBlock> block = NotebookBlock::fromStoreRecord(record);
        FUZZ_CHECK(block != nullptr, QString::number(i));
        canvasBlocks.push_back({block->blockType(), block->blockHeight(), block->notebookInline()});
        blocks.append(std::move(block));
    }
    const double width = provider.ConsumeFloatingPointInRange<double>(200, 4000);
    for (const bool readOnly : {false, true}) {
        DashboardGridLayout dashboard;
        dashboard.prepare(width, DashboardGridLayout::cardsOf(blocks), readOnly);
        for (const DashboardRowInfo &row : dashboard.rows()) {
            for (int item = row.startIndex; item <= row.endIndex; ++item) {
                const QRectF frame = dashboard.frames()[item];
                FUZZ_CHECK(finite(frame) && frame.width() >= 0 && frame.height() >= 0, QString::number(item));
                FUZZ_CHECK((frame.left() >= row.frame.left() - 0.5 && frame.right() <= row.frame.right() + 0.5)
                               || row.frame.width() <= 0,
                           QStringLiteral("card %1 leaves its row").arg(item));
            }
        }
        FUZZ_CHECK(std::isfinite(dashboard.contentSize().height()), QString::number(width));
    }
    NotebookGridLayout canvas;
    canvas.prepare(canvasBlocks, width);
    for (const QRectF &frame : canvas.itemFrames())
        FUZZ_CHECK(finite(frame) && frame.width() >= 0 && frame.height() >= 0, QString::number(width));
    FUZZ_CHECK(std::isfinite(canvas.contentSize().height()), QString::number(width));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype firstBreak = input.indexOf('\n');
    const qsizetype secondBreak = firstBreak < 0 ? -1 : input.indexOf('\n', firstBreak + 1);
    const QString config = QString::fromUtf8(input.left(firstBreak < 0 ? input.size() : firstBreak));
    const QString cache =
        firstBreak < 0 ? QString() : QString::fromUtf8(input.mid(firstBreak + 1, secondBreak < 0 ? -1 : secondBreak - firstBreak - 1));

    const std::optional<json_coding::Json> configTree = treeOf(config);
    checkRoundTrip<ChartBlockConfig>(NotebookBlockKind::chart, configTree, config, false, &NotebookBlock::chartConfig,
                                     &NotebookBlock::setChartConfig);
    checkRoundTrip<QueryBlockConfig>(NotebookBlockKind::query, configTree, config, false, &NotebookBlock::queryConfig,
                                     &NotebookBlock::setQueryConfig);
    checkRoundTrip<SingleValueBlockConfig>(NotebookBlockKind::singleValue, configTree, config, false,
                                           &NotebookBlock::singleValueConfig, &NotebookBlock::setSingleValueConfig);
    const std::optional<json_coding::Json> cacheTree = treeOf(cache);
    checkRoundTrip<CachedQueryData>(NotebookBlockKind::query, cacheTree, cache, true, &NotebookBlock::cachedQueryData,
                                    &NotebookBlock::setCachedQueryData);
    checkRoundTrip<CachedSingleValue>(NotebookBlockKind::singleValue, cacheTree, cache, true,
                                      &NotebookBlock::cachedSingleValue, &NotebookBlock::setCachedSingleValue);
    checkRoundTrip<CachedChartData>(NotebookBlockKind::chart, cacheTree, cache, true, &NotebookBlock::cachedChartData,
                                    &NotebookBlock::setCachedChartData);

    if (secondBreak >= 0) {
        FuzzedDataProvider provider(data + secondBreak + 1, size - std::size_t(secondBreak) - 1);
        checkLayouts(provider);
    }
    return 0;
}
