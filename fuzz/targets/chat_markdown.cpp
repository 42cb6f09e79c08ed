// Markdown from a model, as the chat panel reads it into blocks and writes each block's inline
// markup into a document. A code block keeps its lines exactly; an answer block stays one
// paragraph of the document (line feeds become line breaks); only absolute http, https and
// mailto addresses become links; a text adds no more characters to the document than it holds.
#include "FuzzSupport.h"

#include "ui/agent/markdown/MarkdownBlockParser.h"
#include "ui/agent/markdown/MarkdownInlineRenderer.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// The inline texts a block shows.
QStringList inlineTexts(const MarkdownBlock &block)
{
    QStringList texts;
    if (const auto *paragraph = block.as<MarkdownBlock::Paragraph>())
        texts.append(paragraph->text);
    else if (const auto *heading = block.as<MarkdownBlock::Heading>())
        texts.append(heading->text);
    else if (const auto *quote = block.as<MarkdownBlock::Blockquote>())
        texts.append(quote->text);
    else if (const auto *list = block.as<MarkdownBlock::UnorderedList>())
        for (const ListItem &item : list->items)
            texts.append(item.text);
    else if (const auto *numbered = block.as<MarkdownBlock::OrderedList>())
        for (const ListItem &item : numbered->items)
            texts.append(item.text);
    else if (const auto *table = block.as<MarkdownBlock::Table>()) {
        texts.append(table->headers);
        for (const QStringList &row : table->rows)
            texts.append(row);
    }
    return texts;
}

// One document for the whole run, emptied after each input (so an input ends holding what it
// started with, and libFuzzer does not run it again to look for a leak). An input's texts are written
// one after another into its one paragraph and each is checked on what it added: emptying the
// document after every text (seven to an input) took a quarter of each run, its root frame and
// fragment tables being made again each time. It has no page size, so nothing is laid out: the checks
// read the document's text and formats, and laying out and shaping every text took a third of each run.
QTextDocument &document()
{
    static QTextDocument *const made = [] {
        auto *created = new QTextDocument;
        created->setUndoRedoEnabled(false);
        created->setPageSize(QSizeF(0, 0));
        return created;
    }();
    return *made;
}

// Writes the text at the end of the document's paragraph, which stays one paragraph and gains no
// more characters than the text holds.
void checkRendering(QTextCursor &cursor, const QString &text, const QString &input)
{
    static const QFont font = [] {
        QFont made;
        made.setPixelSize(13);
        return made;
    }();
    const QTextDocument &rendered = *cursor.document();
    const int before = rendered.characterCount();
    MarkdownInlineRenderer::renderInlineMarkdown(cursor, text, font, Qt::black, false);
    FUZZ_CHECK(rendered.blockCount() == 1, input);
    FUZZ_CHECK(rendered.characterCount() - before <= text.size(), input);
}

// Every link any text of the input made.
void checkLinks(const QTextDocument &rendered)
{
    for (QTextBlock::iterator it = rendered.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isAnchor())
            FUZZ_CHECK(MarkdownInlineRenderer::isOpenableLink(QUrl(format.anchorHref(), QUrl::StrictMode)),
                       format.anchorHref());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_chat_markdown";
    static char *argv[] = {name, nullptr};
    // Never destroyed: tearing it down at exit dropped the font caches' last references before the
    // leak check, which then reported fontconfig's and the text shaper's memory as leaked.
    static const QGuiApplication *const application = new QGuiApplication(argc, argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzzText(data, size);
    const QList<MarkdownBlock> blocks = parseMarkdownBlocks(input);
    QTextDocument &rendered = document();
    QTextCursor cursor(&rendered);
    cursor.setBlockFormat(MarkdownInlineRenderer::blockFormat());
    for (const MarkdownBlock &block : blocks) {
        if (const auto *code = block.as<MarkdownBlock::CodeBlock>())
            FUZZ_CHECK(input.contains(code->code), input);
        if (const auto *heading = block.as<MarkdownBlock::Heading>())
            FUZZ_CHECK(heading->level >= 1 && heading->level <= 3, input);
        for (const QString &text : inlineTexts(block))
            checkRendering(cursor, text, input);
    }
    checkLinks(rendered);
    rendered.clear();
    return 0;
}
