// A chat turn whose model stream breaks: cut in the middle of the answer, cut in the middle of a
// tool call's arguments, or silent. The turn ends with a clear error (a silent model once its
// time without a byte is up), Stop ends it at once, nothing half-written is stored as the answer,
// and the next turn is answered.
#include "services/agent/AgentChatController.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/agent/BedrockAgentEngine.h"

#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"

#include "support/ScriptedAIClients.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadStreamFaultResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

enum class Ending { error, stop };

struct StreamFault {
    const char *name;
    ScriptedHttpResponse answer;
    Ending ending;
    QString errorStart; // the start of the error the turn shows
    friend void PrintTo(const StreamFault &fault, std::ostream *out) { *out << fault.name; }
};

ScriptedHttpResponse cutWithin(QByteArray body, const QByteArray &marker)
{
    ScriptedHttpResponse answer = ai_fakes::bedrockStream(body);
    // The marker sits base64-encoded in its frame; cut a few bytes into that frame.
    const qsizetype at = body.indexOf(marker.toBase64().left(8));
    EXPECT_GT(at, 0) << marker.toStdString();
    answer.cutAfter = at + 3;
    return answer;
}

std::vector<StreamFault> faults()
{
    ScriptedHttpResponse silent = ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({QStringLiteral("never")}));
    silent.hold = true;
    const QByteArray answer = ai_fakes::bedrockTextStreamBody(
        {QStringLiteral("The total "), QStringLiteral("is forty"), QStringLiteral("-two.")});
    const QByteArray toolRound = ai_fakes::bedrockToolRoundStreamBody(
        QStringLiteral("Counting"), QStringLiteral("sig"), QStringLiteral("q1"), QStringLiteral("run_query"),
        {QStringLiteral("{\"query\":\"SELECT count(*) "), QStringLiteral("FROM orders\"}")});
    return {
        {"CutInTheAnswer", cutWithin(answer, R"("text":"is forty")"), Ending::error, QString()},
        {"CutInAToolCall", cutWithin(toolRound, R"("partial_json":"FROM orders)"), Ending::error, QString()},
        {"SilentUntilItsTimeIsUp", silent, Ending::error, QStringLiteral("The request timed out.")},
        {"SilentAndStopped", silent, Ending::stop, QString()},
    };
}

class AgentModelStreamFault : public ::testing::TestWithParam<StreamFault>, protected ScriptedAIClients {
protected:
    static void SetUpTestSuite() { loadStreamFaultResources(); }

    void SetUp() override
    {
        app.environment.aiClients = &clients;
        // A silent model fails after two seconds without a byte instead of five minutes.
        clients.bedrock().setRequestTimeout(std::chrono::seconds(2));
        AgentChatScope scope;
        scope.scopeId = QUuid::createUuid();
        scope.modelContainer = app.store.get();
        scope.ai = &clients;
        scope.tableContextProvider = [] {
            TableAgentContext context;
            context.tableName = QStringLiteral("orders");
            return std::optional(context);
        };
        controller = std::make_unique<AgentChatController>(scope, [this] { return makeAgentEngine(app.environment); });
        controller->loadChats();
    }

    bool settled(int timeoutMs = 20000)
    {
        return waitUntil([this] { return !controller->isStreaming() && !controller->hasStreamingTask(); }, timeoutMs);
    }
    QList<AgentMessageRole> storedRoles()
    {
        QList<AgentMessageRole> roles;
        for (const auto &message : AgentChatStore(*app.store).messages(controller->currentChat()->id()))
            roles.append(message->role());
        return roles;
    }

    TestApplicationEnvironment app;
    std::unique_ptr<AgentChatController> controller;
};

TEST_P(AgentModelStreamFault, TheTurnEndsClearlyStoresNoHalfAnswerAndTheNextTurnIsAnswered)
{
    const StreamFault &fault = GetParam();
    aws.enqueueModelAnswer(fault.answer);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(controller->sendMessage(QStringLiteral("What is the total?")));
    ASSERT_TRUE(waitUntil([this] { return aws.count("Model") == 1; }, 20000)) << "the model was never asked";

    if (fault.ending == Ending::stop) {
        controller->stopStreaming();
        EXPECT_FALSE(controller->isStreaming()) << "Stop ends the turn at once";
        EXPECT_FALSE(controller->error());
        // Well before the request's own time-out: the model is not left writing to nobody.
        EXPECT_TRUE(waitUntil([this] { return aws.server().openConnections() == 0; }, 1000))
            << "Stop leaves the model's connection open";
    }
    ASSERT_TRUE(settled());
    EXPECT_LT(clock.elapsed(), 15000);
    if (fault.ending == Ending::error) {
        ASSERT_TRUE(controller->error()) << "the turn ended without an error";
        EXPECT_FALSE(controller->error()->isEmpty());
        if (!fault.errorStart.isEmpty()) {
            EXPECT_TRUE(controller->error()->startsWith(fault.errorStart)) << controller->error()->toStdString();
        }
    }
    EXPECT_TRUE(controller->streamingParts().isEmpty());
    EXPECT_EQ(aws.count("Model"), 1) << "no round after the broken one";
    // Only the question: no piece of the broken answer or of the unfinished tool call is stored.
    ASSERT_EQ(controller->messages().size(), 1);
    EXPECT_EQ(storedRoles(), QList<AgentMessageRole>{AgentMessageRole::user});

    aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({QStringLiteral("Forty-two.")})));
    ASSERT_TRUE(controller->sendMessage(QStringLiteral("And now?")));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(controller->error()) << controller->error().value_or(QString()).toStdString();
    ASSERT_EQ(controller->messages().size(), 3);
    EXPECT_EQ(controller->messages().last()->content(), QStringLiteral("Forty-two."));
    EXPECT_EQ(storedRoles(), (QList<AgentMessageRole>{AgentMessageRole::user, AgentMessageRole::user,
                                                       AgentMessageRole::assistant}));
}

INSTANTIATE_TEST_SUITE_P(Faults, AgentModelStreamFault, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<StreamFault> &info) { return std::string(info.param.name); });

} // namespace
