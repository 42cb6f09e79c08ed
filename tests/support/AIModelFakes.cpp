/*
 * Imitates the AWS sign-in and model endpoints over a local HTTP server and builds the model
 * replies that tests script. Requests for an identity, a token and temporary credentials are
 * answered from the fake's own fields; whatever is left must carry a valid Signature Version 4
 * made with those credentials before it receives the next queued answer. The builders in ai_fakes
 * produce chat-completion JSON, server-sent events and binary event-stream bodies. Streamed bodies
 * are built in layers: an event's JSON is base64-wrapped, framed with lengths and checksums, and
 * joined to the other frames.
 */
#include "support/AIModelFakes.h"

#include "platform/Crc32.h"
#include "platform/Crypto.h"

#include <QUrlQuery>
#include <QtEndian>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

FakeAWS::FakeAWS()
{
    // The handler captures this, so the fake must stay at the same address for as long as the
    // server may call it.
    m_server.setHandler([this](const RecordedHttpRequest &request) { return answer(request); });
}

// Counts recorded requests, including refused ones. An operation name not listed here yields 0, so
// a misspelt name looks like a call that was never made.
int FakeAWS::count(const QByteArray &operation) const
{
    int n = 0;
    for (const RecordedHttpRequest &request : m_server.requests()) {
        const QByteArray target = request.header("X-Amz-Target");
        if (operation == "GetId")
            n += target == "AWSCognitoIdentityService.GetId";
        else if (operation == "GetOpenIdToken")
            n += target == "AWSCognitoIdentityService.GetOpenIdToken";
        else if (operation == "AssumeRole")
            n += request.body.contains("Action=AssumeRoleWithWebIdentity");
        else if (operation == "Model")
            n += request.path() != "/";
    }
    return n;
}

QList<RecordedHttpRequest> FakeAWS::modelRequests() const
{
    QList<RecordedHttpRequest> result;
    for (const RecordedHttpRequest &request : m_server.requests()) {
        // Sign-in calls are posted to "/", so any other path is taken as a model call, whether or
        // not its signature was accepted.
        if (request.path() != "/")
            result.append(request);
    }
    return result;
}

// The sign-in calls are recognised first because they are answered without a signature check. A
// request to "/" that matches none of them falls through to that check too.
ScriptedHttpResponse FakeAWS::answer(const RecordedHttpRequest &request)
{
    const QByteArray target = request.header("X-Amz-Target");
    if (request.path() == "/" && target == "AWSCognitoIdentityService.GetId") {
        // A nonzero status forces the failure and leaves the identity counter untouched.
        if (getIdStatus)
            return ai_fakes::error(getIdStatus, R"({"__type":"ResourceNotFoundException","message":"no pool"})");
        // With exceptions turned off, malformed JSON parses to a discarded value, which is no
        // object, so it ends in the 400 below.
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.contains("IdentityPoolId"))
            return ai_fakes::error(400, R"({"message":"IdentityPoolId missing"})");
        // Each successful call gives a new identity, us-east-1:identity-1 and then
        // us-east-1:identity-2, so a reused identity can be told from a fresh one.
        ++m_identityCounter;
        return ScriptedHttpResponse::json(
            200, QByteArray::fromStdString(Json{{"IdentityId", "us-east-1:identity-" + std::to_string(m_identityCounter)}}.dump()));
    }
    if (request.path() == "/" && target == "AWSCognitoIdentityService.GetOpenIdToken") {
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.contains("IdentityId"))
            return ai_fakes::error(400, R"({"message":"IdentityId missing"})");
        // The token is derived from the identity: us-east-1:identity-1 yields
        // token-for-us-east-1:identity-1.
        return ScriptedHttpResponse::json(
            200, QByteArray::fromStdString(Json{{"Token", "token-for-" + body["IdentityId"].get<std::string>()}}.dump()));
    }
    if (request.path() == "/" && request.body.contains("Action=AssumeRoleWithWebIdentity")) {
        // A forced status wins over a body override, and both are applied before the form is
        // looked at.
        if (stsStatus)
            return ai_fakes::error(stsStatus, "<ErrorResponse><Error><Code>AccessDenied</Code></Error></ErrorResponse>");
        if (!stsBodyOverride.isEmpty())
            return ScriptedHttpResponse::text(200, stsBodyOverride, "text/xml");
        const QUrlQuery form(QString::fromUtf8(request.body));
        if (form.queryItemValue(QStringLiteral("WebIdentityToken"), QUrl::FullyDecoded).isEmpty())
            return ai_fakes::error(400, "<Error>token missing</Error>");
        // Unless a test sets an expiration, the credentials last one hour from the moment of the
        // answer.
        const QString expires = expiration.isEmpty()
                                    ? QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)
                                    : expiration;
        // The four values go in through a single arg() call, so a percent sign in one of them is
        // not taken for a placeholder.
        const QString xml =
            QStringLiteral("<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult><Credentials>"
                           "<AccessKeyId>%1</AccessKeyId><SecretAccessKey>%2</SecretAccessKey>"
                           "<SessionToken>%3</SessionToken><Expiration>%4</Expiration></Credentials>"
                           "</AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>")
                .arg(accessKeyId, secretAccessKey, sessionToken, expires);
        return ScriptedHttpResponse::text(200, xml.toUtf8(), "text/xml");
    }
    // Checked before the queue is touched, so a refused request does not use up a scripted answer.
    if (const QString problem = signatureProblem(request); !problem.isEmpty()) {
        ++m_rejectedSignatures;
        // The text is pasted into the JSON unescaped, so the messages of signatureProblem() must
        // contain no quotes or backslashes.
        return ai_fakes::error(403, QByteArray(R"({"message":")") + problem.toUtf8() + "\"}");
    }
    // A call beyond the scripted ones gets a 500, so an unexpected retry shows up as a failure.
    if (m_modelAnswers.empty())
        return ai_fakes::error(500, R"({"message":"no scripted model answer"})");
    // Answers are used once each, from the front of the queue.
    ScriptedHttpResponse next = std::move(m_modelAnswers.front());
    m_modelAnswers.pop_front();
    return next;
}

// Recomputes the signature from the request as received and returns an empty string if it matches,
// otherwise the reason for refusal. The cheaper checks come first, so the message names the first
// thing that differs.
QString FakeAWS::signatureProblem(const RecordedHttpRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    static const QByteArray prefix = "AWS4-HMAC-SHA256 Credential=";
    if (!authorization.startsWith(prefix))
        return QStringLiteral("missing signature");
    // Signed header names are separated by semicolons, so splitting at commas gives exactly the
    // credential, the header list and the signature.
    const QList<QByteArray> parts = authorization.mid(prefix.size()).split(',');
    if (parts.size() != 3)
        return QStringLiteral("malformed authorization");
    // The five parts are key id, date, region, service and the closing aws4_request; an access key
    // id containing a slash would break the count.
    const QList<QByteArray> credential = parts[0].trimmed().split('/');
    // The labels are cut off by length, so the header list must come second and the signature
    // third.
    const QByteArray signedHeaders = parts[1].trimmed().mid(QByteArray("SignedHeaders=").size());
    const QByteArray signature = parts[2].trimmed().mid(QByteArray("Signature=").size());
    if (credential.size() != 5 || credential[0] != accessKeyId.toUtf8() || credential[2] != region.toUtf8() ||
        credential[3] != "bedrock" || credential[4] != "aws4_request")
        return QStringLiteral("wrong credential scope");
    if (request.header("X-Amz-Security-Token") != sessionToken.toUtf8())
        return QStringLiteral("wrong session token");
    // The hash is taken over the received body, so a body changed after signing is refused here,
    // before the signature is computed.
    const QByteArray payloadHash = Crypto::sha256(request.body).toHex();
    if (request.header("X-Amz-Content-Sha256") != payloadHash)
        return QStringLiteral("payload hash does not match the body");

    // The double line break after the path leaves the canonical query string empty. Headers follow
    // in the order in which the client listed them, since that order is part of what was signed.
    QByteArray canonical = request.method + '\n' + request.path() + "\n\n";
    for (const QByteArray &name : signedHeaders.split(';'))
        canonical += name + ':' + request.header(name) + '\n';
    canonical += '\n' + signedHeaders + '\n' + payloadHash;
    const QByteArray amzDate = request.header("X-Amz-Date");
    // The date comes from the credential and not from X-Amz-Date, which enters the signed text
    // separately.
    const QByteArray scope = credential[1] + '/' + credential[2] + '/' + credential[3] + "/aws4_request";
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n' + Crypto::sha256(canonical).toHex();
    // Each HMAC result becomes the key for the next step: date, region, service, terminator.
    // Changing the order or leaving out a step gives a different signature.
    QByteArray key = Crypto::hmacSha256("AWS4" + secretAccessKey.toUtf8(), credential[1]);
    key = Crypto::hmacSha256(key, credential[2]);
    key = Crypto::hmacSha256(key, credential[3]);
    key = Crypto::hmacSha256(key, "aws4_request");
    // toHex() gives lower-case digits, so the client's signature must be lower case as well.
    if (Crypto::hmacSha256(key, toSign).toHex() != signature)
        return QStringLiteral("The request signature we calculated does not match the signature you provided.");
    return {};
}

namespace ai_fakes {

namespace {

QByteArray dump(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

Json glmMessage(const QString &content, const QString &reasoning)
{
    Json message = {{"role", "assistant"}, {"content", content.toStdString()}};
    // The key is left out when there is no reasoning, so the reader meets a message without the
    // field and not one with an empty string.
    if (!reasoning.isEmpty())
        message["reasoning_content"] = reasoning.toStdString();
    return message;
}

} // namespace

ScriptedHttpResponse glmText(const QString &content, const QString &reasoning)
{
    // In nlohmann's brace syntax a list of pairs that start with a string becomes an object, other
    // lists an array. The extra braces around the choice therefore make a one-element array.
    return ScriptedHttpResponse::json(200, dump({{"id", "chatcmpl-1"}, {"choices", {{{"index", 0}, {"message", glmMessage(content, reasoning)}}}}}));
}

ScriptedHttpResponse glmToolCall(const QString &id, const QString &name, const QString &arguments, const QString &content)
{
    Json message = glmMessage(content, {});
    // The arguments are sent as a string holding JSON text, not as a nested object, so a test can
    // also pass text that does not parse.
    message["tool_calls"] = {{{"id", id.toStdString()},
                              {"type", "function"},
                              {"function", {{"name", name.toStdString()}, {"arguments", arguments.toStdString()}}}}};
    return ScriptedHttpResponse::json(200, dump({{"choices", {{{"index", 0}, {"message", message}}}}}));
}

ScriptedHttpResponse glmEmpty()
{
    // A successful reply whose content is an empty string, as opposed to an HTTP error.
    return glmText(QString());
}

ScriptedHttpResponse glmStream(const QStringList &fragments)
{
    QByteArray body;
    // A blank line ends each server-sent event, so both line breaks are needed. The closing [DONE]
    // is plain text that a reader must not parse as JSON.
    for (const QString &fragment : fragments)
        body += "data: " + dump({{"choices", {{{"index", 0}, {"delta", {{"content", fragment.toStdString()}}}}}}}) + "\n\n";
    body += "data: [DONE]\n\n";
    return ScriptedHttpResponse::text(200, body, "text/event-stream");
}

ScriptedHttpResponse bedrockText(const QString &text)
{
    return ScriptedHttpResponse::json(200, dump({{"id", "msg_1"},
                                                 {"type", "message"},
                                                 {"role", "assistant"},
                                                 {"content", {{{"type", "text"}, {"text", text.toStdString()}}}},
                                                 {"stop_reason", "end_turn"},
                                                 {"usage", {{"input_tokens", 10}, {"output_tokens", 5}}}}));
}

// Builds one frame: total length, header length, checksum of those two, headers, payload, checksum
// of all before it. The numbers are big-endian.
QByteArray eventStreamFrame(const QList<std::pair<QString, QString>> &headers, const QByteArray &payload)
{
    QByteArray headerBytes;
    for (const auto &[name, value] : headers) {
        const QByteArray n = name.toUtf8();
        const QByteArray v = value.toUtf8();
        // A name's length takes one byte and a value's two, high byte first, so names must stay
        // within 255 bytes and values within 65535. The 7 marks a string value. The 16 bytes of
        // application/json give the length bytes 0x00 0x10.
        headerBytes += char(n.size()) + n + char(7);
        headerBytes += char((v.size() >> 8) & 0xFF);
        headerBytes += char(v.size() & 0xFF);
        headerBytes += v;
    }
    auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // The 16 covers the two lengths and the two checksums at four bytes each. A frame with 7
    // header bytes and a 2-byte payload has a total length of 25.
    QByteArray frame = bigEndian(quint32(16 + headerBytes.size() + payload.size())) + bigEndian(quint32(headerBytes.size()));
    // At this point the frame holds just its two lengths, the eight bytes this checksum must
    // cover; adding headers earlier would make it wrong.
    frame += bigEndian(crc32(frame));
    frame += headerBytes + payload;
    // Must come last, as it covers everything already in the frame, the first checksum included.
    frame += bigEndian(crc32(frame));
    return frame;
}

QByteArray anthropicEventFrame(const QByteArray &eventJson)
{
    // The event travels as base64 inside the payload's JSON; an event of {} would appear as e30=.
    const QByteArray payload = dump({{"bytes", eventJson.toBase64().toStdString()}, {"p", "abcdefghij"}});
    return eventStreamFrame({{QStringLiteral(":event-type"), QStringLiteral("chunk")},
                             {QStringLiteral(":content-type"), QStringLiteral("application/json")},
                             {QStringLiteral(":message-type"), QStringLiteral("event")}},
                            payload);
}

// Puts an error inside the stream itself, marked by the message type and :exception-type, so a
// test can let a reply fail after it began with status 200.
QByteArray exceptionFrame(const QString &exceptionType, const QString &message)
{
    return eventStreamFrame({{QStringLiteral(":exception-type"), exceptionType},
                             {QStringLiteral(":content-type"), QStringLiteral("application/json")},
                             {QStringLiteral(":message-type"), QStringLiteral("exception")}},
                            dump({{"message", message.toStdString()}}));
}

namespace {

QByteArray event(const Json &json)
{
    return anthropicEventFrame(dump(json));
}

QByteArray messageStart()
{
    return event({{"type", "message_start"},
                  {"message", {{"id", "msg_stream"}, {"role", "assistant"}, {"usage", {{"input_tokens", 12}, {"output_tokens", 1}}}}}});
}

QByteArray messageEnd(const QString &stopReason)
{
    // The stop reason travels in message_delta, ahead of the message_stop that closes the message,
    // so these are two frames.
    return event({{"type", "message_delta"}, {"delta", {{"stop_reason", stopReason.toStdString()}}}, {"usage", {{"output_tokens", 80}}}}) +
           event({{"type", "message_stop"}});
}

} // namespace

// One frame per event and one text delta per piece. An empty list gives a text block that opens
// and closes without any text.
QByteArray bedrockTextStreamBody(const QStringList &pieces, const QString &stopReason)
{
    QByteArray body = messageStart();
    body += event({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    for (const QString &piece : pieces)
        body += event({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece.toStdString()}}}});
    body += event({{"type", "content_block_stop"}, {"index", 0}});
    return body + messageEnd(stopReason);
}

QByteArray bedrockToolRoundStreamBody(const QString &thinking, const QString &signature, const QString &toolId,
                                      const QString &toolName, const QStringList &inputPieces)
{
    return bedrockToolsRoundStreamBody(thinking, signature, {{toolId, toolName, inputPieces}});
}

// A scripted turn in which the model thinks and then calls tools. The thinking block has index 0
// and its signature follows its text as a separate delta.
QByteArray bedrockToolsRoundStreamBody(const QString &thinking, const QString &signature,
                                       const QList<ScriptedToolUse> &calls)
{
    QByteArray body = messageStart();
    body += event({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "thinking"}, {"thinking", ""}}}});
    body += event({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "thinking_delta"}, {"thinking", thinking.toStdString()}}}});
    body += event({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "signature_delta"}, {"signature", signature.toStdString()}}}});
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const ScriptedToolUse &call = calls.at(i);
        // Index 0 belongs to the thinking block, so the first call gets index 1 and the second
        // index 2; the deltas below must repeat the index of their call.
        const int index = int(i) + 1;
        body += event({{"type", "content_block_start"},
                       {"index", index},
                       {"content_block", {{"type", "tool_use"}, {"id", call.id.toStdString()}, {"name", call.name.toStdString()}, {"input", Json::object()}}}});
        // The block opens with an empty input object and the real input follows as text. Only the
        // joined pieces need to form JSON, so a piece may end in the middle of a string.
        for (const QString &piece : call.inputPieces)
            body += event({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "input_json_delta"}, {"partial_json", piece.toStdString()}}}});
    }
    return body + messageEnd(QStringLiteral("tool_use"));
}

ScriptedHttpResponse bedrockStream(const QByteArray &body, qsizetype pieceSize)
{
    ScriptedHttpResponse response = ScriptedHttpResponse::text(200, body, "application/vnd.amazon.eventstream");
    // Handed on as given; nothing here aligns it with the borders of the frames in the body.
    response.pieceSize = pieceSize;
    return response;
}

// The body goes out as given, through the JSON builder even when it is XML, as in the refused
// AssumeRole answer.
ScriptedHttpResponse error(int status, const QByteArray &body)
{
    return ScriptedHttpResponse::json(status, body);
}

} // namespace ai_fakes
