// A stopped turn stored as chat markup and read back by the chat panel: the reasoning and the
// tool calls come back as they were (a tool's texts on one line), in order, and the plain text
// holds every answer text and no markup. Answer texts here hold no markup of their own ("<", code
// fences), as a model's prose.
#include "FuzzSupport.h"

#include "services/agent/AgentStoredMarkup.h"
#include "ui/agent/markdown/MarkdownBlockParser.h"

#include <QTimeZone>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// A reasoning text or a tool call, as the panel shows it.
struct Element {
    bool thinking = false;
    QString first;  // the reasoning, or the tool's name
    QString second; // the tool's display text
    std::optional<qint64> duration;
    bool operator==(const Element &) const = default;
};

QString take(FuzzedDataProvider &provider)
{
    return QString::fromStdString(provider.ConsumeRandomLengthString(200));
}

QList<Element> elementsShown(const QList<MarkdownBlock> &blocks)
{
    QList<Element> shown;
    const auto calls = [&shown](const QList<ToolCallInfo> &infos) {
        for (const ToolCallInfo &info : infos)
            shown.append({false, info.name, info.displayText, std::nullopt});
    };
    for (const MarkdownBlock &block : blocks) {
        if (const auto *thinking = block.as<MarkdownBlock::ThinkingBlock>()) {
            shown.append({true, thinking->content, QString(), thinking->duration});
            calls(thinking->toolCalls);
        } else if (const auto *group = block.as<MarkdownBlock::ToolCallGroup>()) {
            calls(group->calls);
        }
    }
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    FuzzedDataProvider provider(data, size);
    const QDateTime now = start.addMSecs(provider.ConsumeIntegralInRange<qint64>(0, 100000000));
    const qint64 duration = agent_markup::reasoningDuration(start, now);
    QList<StreamingPart> parts;
    QList<Element> expected;
    QString texts;
    while (provider.remaining_bytes() > 0) {
        switch (provider.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            QString text = take(provider);
            text.remove(u'<');
            text.remove(u'`');
            parts.append(StreamingPart::text(text));
            texts += text;
            break;
        }
        case 1: {
            const QString reasoning = take(provider);
            parts.append(StreamingPart::thinking(reasoning));
            expected.append({true, reasoning, QString(), duration});
            break;
        }
        default: {
            const QString name = take(provider);
            const QString display = take(provider);
            parts.append(StreamingPart::toolCall({QStringLiteral("call"), name, display, std::nullopt, true, 1}));
            // A tool's name and label are stored on one line, each line break a space.
            expected.append({false, agent_markup::oneLine(name), agent_markup::oneLine(display), std::nullopt});
            break;
        }
        }
    }
    const QString stored = agent_markup::serializeStreamingParts(parts, start, now);
    FUZZ_CHECK(elementsShown(parseMarkdownBlocks(stored)) == expected, stored);
    FUZZ_CHECK(agent_markup::stripStoredMarkup(stored).remove(u'\n') == QString(texts).remove(u'\n'), stored);
    return 0;
}
