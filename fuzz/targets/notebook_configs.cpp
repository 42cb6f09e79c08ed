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
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

namespace {

const QUuid notebookId = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));

// Read from the block, written into a fresh one, read again: the same value and the same text.
template <typename Record>
void checkRoundTrip(NotebookBlockKind kind, const QString &text, bool cached,
                    std::optional<Record> (NotebookBlock::*read)() const, void (NotebookBlock::*write)(const Record &))
{
    NotebookBlock block(notebookId, kind, 0);
    cached ? block.setCachedResultJSON(text) : block.setConfigJSON(text);
    const std::optional<Record> value = (block.*read)();
    if (!value)
        return;
    NotebookBlock written(notebookId, kind, 0);
    (written.*write)(*value);
    const QString rewritten = cached ? written.cachedResultJSON() : written.configJSON();
    if (rewritten.isEmpty())
        return; // a value JSON cannot hold is not written
    const std::optional<Record> again = (written.*read)();
    FUZZ_CHECK(again && *again == *value, text + QStringLiteral("\n") + rewritten);
    NotebookBlock twice(notebookId, kind, 0);
    (twice.*write)(*again);
    FUZZ_CHECK((cached ? twice.cachedResultJSON() : twice.configJSON()) == rewritten, rewritten);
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
    QList<std::shared_ptr<NotebookBlock>> blocks;
    std::vector<NotebookLayoutBlock> canvasBlocks;
    const int count = provider.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < count; ++i) {
        StoreRecord record = NotebookBlock(notebookId, kinds[provider.ConsumeIntegralInRange(0, 3)], i).toStoreRecord();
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

    checkRoundTrip<ChartBlockConfig>(NotebookBlockKind::chart, config, false, &NotebookBlock::chartConfig,
                                     &NotebookBlock::setChartConfig);
    checkRoundTrip<QueryBlockConfig>(NotebookBlockKind::query, config, false, &NotebookBlock::queryConfig,
                                     &NotebookBlock::setQueryConfig);
    checkRoundTrip<SingleValueBlockConfig>(NotebookBlockKind::singleValue, config, false,
                                           &NotebookBlock::singleValueConfig, &NotebookBlock::setSingleValueConfig);
    checkRoundTrip<CachedQueryData>(NotebookBlockKind::query, cache, true, &NotebookBlock::cachedQueryData,
                                    &NotebookBlock::setCachedQueryData);
    checkRoundTrip<CachedSingleValue>(NotebookBlockKind::singleValue, cache, true, &NotebookBlock::cachedSingleValue,
                                      &NotebookBlock::setCachedSingleValue);
    checkRoundTrip<CachedChartData>(NotebookBlockKind::chart, cache, true, &NotebookBlock::cachedChartData,
                                    &NotebookBlock::setCachedChartData);

    if (secondBreak >= 0) {
        FuzzedDataProvider provider(data + secondBreak + 1, size - std::size_t(secondBreak) - 1);
        checkLayouts(provider);
    }
    return 0;
}
