#include "model/StreamingPart.h"

#include <gtest/gtest.h>

TEST(StreamingPartTest, Equality)
{
    StreamingPart::ToolCall call{QStringLiteral("1"), QStringLiteral("run_query"), QStringLiteral("Running"),
                                 std::nullopt, false, 2};
    StreamingPart::ToolCall withIcon = call;
    withIcon.iconName = QStringLiteral("play");
    EXPECT_EQ(StreamingPart::toolCall(call), StreamingPart::toolCall(call));
    EXPECT_NE(StreamingPart::toolCall(call), StreamingPart::toolCall(withIcon));
    EXPECT_NE(StreamingPart::text(QStringLiteral("a")), StreamingPart::thinking(QStringLiteral("a")));
    EXPECT_EQ(StreamingPart::text(QStringLiteral("a")), StreamingPart::text(QStringLiteral("a")));
}
