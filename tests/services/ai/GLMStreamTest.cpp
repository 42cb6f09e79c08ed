/*
 * Checks the two steps that read a GLM answer sent as server-sent events. The splitter turns byte
 * pieces into text lines, and the assembler takes one line at a time, gathers text, reasoning and
 * tool call fragments, and says when to stop reading. The tests feed each step on its own: pieces
 * to the splitter, ready-made lines to the assembler.
 */
#include "services/ai/GLMStreamAssembler.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerSentEventLineSplitter, LineBreakTable)
{
    // A line may end in LF, CR or CR LF, and a break may be split between pieces. Blank lines are
    // kept. The last row splits the two bytes of one character, so text has to be decoded per line
    // and not per piece.
    const struct {
        QList<QByteArray> pieces;
        QStringList lines;
    } cases[] = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a\r\nb\rc"}, {"a", "b", "c"}},
        {{"a\r", "\nb\n"}, {"a", "b"}}, // CR LF split across pieces is one break
        {{"a\r", "b\n"}, {"a", "b"}},
        {{"da", "ta: x", "\n\n"}, {"data: x", ""}},
        {{"\xc3", "\xa9\n"}, {QString::fromUtf8("\xc3\xa9")}},
    };
    for (const auto &c : cases) {
        QStringList lines;
        ServerSentEventLineSplitter splitter([&lines](const QString &line) {
            lines.append(line);
            return true;
        });
        for (const QByteArray &piece : c.pieces)
            splitter.feed(piece);
        // Hands out a last line that has no break, such as the c of the second row.
        splitter.finish();
        EXPECT_EQ(lines, c.lines) << c.pieces.join("|").toStdString();
    }
}

// Reads lines until the assembler returns false. The line that stopped it is included in
// linesRead, and both pointers may be null.
BedrockGLMChatResult run(const QStringList &lines, QStringList *texts = nullptr, int *linesRead = nullptr)
{
    GLMStreamAssembler assembler([texts](const QString &text) {
        if (texts)
            texts->append(text);
    });
    int read = 0;
    for (const QString &line : lines) {
        ++read;
        if (!assembler.parseServerSentEvent(line))
            break;
    }
    if (linesRead)
        *linesRead = read;
    return assembler.result();
}

TEST(GLMStreamAssembler, TextReasoningAndDone)
{
    QStringList texts;
    int read = 0;
    // Near misses are skipped: data: without a space after it, text that is not JSON, and [DONE]
    // with a trailing space, which does not end the stream.
    const auto result = run({R"(data: {"choices":[{"delta":{"content":"A"}}]})",
                             R"(data:{"choices":[{"delta":{"content":"ignored"}}]})",
                             "data: not json", "data: [DONE] ", ": comment", "event: message",
                             R"(data: {"choices":[{"delta":{"content":"","reasoning_content":"R"}}]})",
                             R"(data: {"choices":[{"delta":{"content":"B","reasoning_content":"S"}}]})",
                             R"(data: {"choices":[]})", "data: [DONE]",
                             R"(data: {"choices":[{"delta":{"content":"late"}}]})"},
                            &texts, &read);
    // The empty content beside the reasoning R causes no callback call.
    EXPECT_EQ(texts, (QStringList{"A", "B"}));
    // The exact [DONE] is the tenth line, so the eleventh, with its late text, is left unread.
    EXPECT_EQ(read, 10);
    EXPECT_EQ(result.assistantMessage.content, "AB");
    EXPECT_EQ(result.assistantMessage.reasoningContent, "RS");
    ASSERT_EQ(result.content.size(), 2); // thinking, then text
    EXPECT_EQ(std::get<ResponseContentBlock::Thinking>(result.content[0].value).thinking, "RS");
    EXPECT_FALSE(result.stopReason);
    EXPECT_FALSE(result.tokenUsage);
}

TEST(GLMStreamAssembler, ToolCallsFromFragments)
{
    // Index 2 comes before index 0, so the result has to be ordered by index. The fragment without
    // an index completes the arguments of call 0.
    const auto result = run({
        R"(data: {"choices":[{"delta":{"tool_calls":[{"index":2,"function":{"name":"second","arguments":"{}"}}]}}]})",
        R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_a","type":"function","function":{"name":"get_table_schema","arguments":""}}]}}]})",
        R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"table_name\":"}}]}}]})",
        R"(data: {"choices":[{"delta":{"tool_calls":[{"function":{"arguments":"\"users\"}"}}]}}]})",
        R"(data: {"choices":[{"delta":{"tool_calls":[{"index":3,"function":{"arguments":"{}"}}]}}]})",
    });
    const auto calls = result.assistantMessage.toolCalls.value();
    // The call at index 3 got arguments but no name, so it is left out.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], (BedrockGLMToolCall{"call_a", "get_table_schema", R"({"table_name":"users"})"}));
    // This call came without an id and gets one made from its index, 2.
    EXPECT_EQ(calls[1], (BedrockGLMToolCall{"tool_2", "second", "{}"}));
    EXPECT_FALSE(result.assistantMessage.content);
    ASSERT_EQ(result.content.size(), 2);
    EXPECT_EQ(std::get<ResponseContentBlock::ToolUse>(result.content[0].value).input.value("table_name"), "users");
}

} // namespace
