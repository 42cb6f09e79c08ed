#pragma once

#include "services/ai/AIConfiguration.h"
#include "support/ScriptedHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <utility>

// Scripted AWS peers on one loopback server: Cognito Identity (GetId, GetOpenIdToken), STS
// (AssumeRoleWithWebIdentity, XML), Bedrock invoke and invoke-with-response-stream, and the GLM
// chat-completions endpoint. Model requests must carry a SigV4 signature over the credentials this
// fake handed out; the fake recomputes it on its own and answers 403 to a wrong one.
class FakeAWS {
public:
    FakeAWS();

    QString baseUrl() const { return m_server.url().toString(); }
    // The AI settings that send every request to this fake.
    AIConfiguration configuration() const
    {
        const QString base = baseUrl();
        return {region, QStringLiteral("us-east-1:00000000-0000-0000-0000-000000000000"),
                QStringLiteral("arn:aws:iam::123456789012:role/TavoBedrockUnauthRole"), base, base, base};
    }
    ScriptedHttpServer &server() { return m_server; }

    // What STS hands out.
    QString accessKeyId = QStringLiteral("ASIAFAKEACCESSKEY");
    QString secretAccessKey = QStringLiteral("fake/secret+key");
    QString sessionToken = QStringLiteral("fake-session-token");
    QString expiration; // ISO 8601; empty: one hour from now
    QString region = QStringLiteral("us-east-1");

    // Scripted failures of the credential steps (0: answer normally).
    int getIdStatus = 0;
    int stsStatus = 0;
    QByteArray stsBodyOverride;

    // Model answers, used in order by Bedrock and GLM requests.
    void enqueueModelAnswer(ScriptedHttpResponse answer) { m_modelAnswers.push_back(std::move(answer)); }

    int count(const QByteArray &operation) const; // "GetId", "GetOpenIdToken", "AssumeRole", "Model"
    QList<RecordedHttpRequest> modelRequests() const;
    int rejectedSignatures() const { return m_rejectedSignatures; }

    // Recomputes the request's signature with the secret handed out; empty when it is right,
    // else the reason.
    QString signatureProblem(const RecordedHttpRequest &request) const;

private:
    ScriptedHttpResponse answer(const RecordedHttpRequest &request);

    ScriptedHttpServer m_server;
    std::deque<ScriptedHttpResponse> m_modelAnswers;
    int m_identityCounter = 0;
    int m_rejectedSignatures = 0;
};

// Model answers the SQL editor, table actions and agent tests reuse.
namespace ai_fakes {

// GLM chat completions, whole.
ScriptedHttpResponse glmText(const QString &content, const QString &reasoning = {});
ScriptedHttpResponse glmToolCall(const QString &id, const QString &name, const QString &arguments,
                                 const QString &content = {});
ScriptedHttpResponse glmEmpty();
// GLM server-sent events: one event per fragment, then "data: [DONE]".
ScriptedHttpResponse glmStream(const QStringList &fragments);

// Bedrock Anthropic: a whole answer, and the same as an event stream.
ScriptedHttpResponse bedrockText(const QString &text);
QByteArray eventStreamFrame(const QList<std::pair<QString, QString>> &headers, const QByteArray &payload);
// An event frame carrying one Anthropic stream event (JSON text), wrapped as Bedrock wraps it.
QByteArray anthropicEventFrame(const QByteArray &eventJson);
QByteArray exceptionFrame(const QString &exceptionType, const QString &message);
// message_start, one text block with the pieces as deltas, message_delta and message_stop.
QByteArray bedrockTextStreamBody(const QStringList &pieces, const QString &stopReason = QStringLiteral("end_turn"));
// The same with a thinking block (and signature) at 0 and a tool_use block at 1.
QByteArray bedrockToolRoundStreamBody(const QString &thinking, const QString &signature, const QString &toolId,
                                      const QString &toolName, const QStringList &inputPieces);
// One tool_use block of a round: the call's id, the tool and its input as it streams.
struct ScriptedToolUse {
    QString id;
    QString name;
    QStringList inputPieces;
};
// A thinking block at 0, then one tool_use block per call, in order.
QByteArray bedrockToolsRoundStreamBody(const QString &thinking, const QString &signature,
                                       const QList<ScriptedToolUse> &calls);
ScriptedHttpResponse bedrockStream(const QByteArray &body, qsizetype pieceSize = 0);

ScriptedHttpResponse error(int status, const QByteArray &body);

} // namespace ai_fakes
