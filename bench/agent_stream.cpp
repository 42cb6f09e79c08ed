// Streams 100,000 pieces of 4 characters into an agent conversation's streamed parts, reasoning
// and answer switching every 1,000 pieces, with one observer of the parts; then ten times as
// many, to show the cost grows in proportion.

#include "services/agent/AgentChatController.h"

#include "Spread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds to stream the pieces into a fresh conversation.
double streamOnce(int pieces, qint64 *observed)
{
    AgentChatScope scope;
    scope.scopeId = QUuid::createUuid();
    AgentChatController controller(scope, [] { return std::shared_ptr<AgentEngine>(); });
    qint64 seen = 0;
    QObject::connect(&controller, &AgentChatController::streamingPartsChanged, [&] {
        seen += controller.streamingParts().size();
    });
    const QString piece = QStringLiteral("abcd");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pieces; ++i) {
        if ((i / 1000) % 2 == 0)
            controller.appendStreamingThinking(piece);
        else
            controller.appendStreamingText(piece);
    }
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *observed += seen;
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qint64 observed = 0;
    std::vector<double> small;
    std::vector<double> large;
    for (int run = 0; run < 9; ++run)
        small.push_back(streamOnce(100'000, &observed));
    for (int run = 0; run < 3; ++run)
        large.push_back(streamOnce(1'000'000, &observed));
    const Spread a = spreadOf(small);
    const Spread b = spreadOf(large);
    std::printf("agent_stream: 100,000 pieces %.1f ms (%.1f-%.1f), 1,000,000 pieces %.1f ms (%.1f-%.1f), ratio %.1f "
                "(targets: under 100 ms, about 10x) [%lld observed]\n",
                a.median, a.min, a.max, b.median, b.min, b.max, b.median / a.median, static_cast<long long>(observed));
    return 0;
}
