/*
 * Turns failures of the AI layer into one readable sentence and keeps a UTF-8 copy of it inside
 * each Bedrock exception from construction on, because what() hands out a raw pointer into the
 * object. Code that has caught something of unknown type passes the exception_ptr to
 * aiErrorDescription, which rethrows it to find the type and picks the matching text.
 */
#include "services/ai/AIErrors.h"

#include "model/CodingError.h"
#include "model/DatabaseError.h"
#include "services/ai/AIConfiguration.h"

// m_value is declared before m_what, so the case is already in place when errorDescription() reads
// it here.
BedrockError::BedrockError(Case value) : m_value(std::move(value)), m_what(errorDescription().toUtf8()) { }

QString BedrockError::errorDescription() const
{
    // The body goes in last, so a %1 inside it stays as plain text.
    if (const auto *http = std::get_if<HttpError>(&m_value))
        return QStringLiteral("Bedrock HTTP %1: %2").arg(http->statusCode).arg(http->body);
    if (const auto *cognito = std::get_if<CognitoError>(&m_value))
        return QStringLiteral("Cognito error: ") + cognito->message;
    if (const auto *stream = std::get_if<StreamError>(&m_value))
        return QStringLiteral("Bedrock stream error: ") + stream->message;
    return QStringLiteral("Invalid response from Bedrock");
}

BedrockGLMError::BedrockGLMError(Kind kind, int status, QString body)
    : m_kind(kind), m_statusCode(status), m_body(std::move(body)), m_what(errorDescription().toUtf8())
{
}

BedrockGLMError BedrockGLMError::httpError(int status, QString body)
{
    return BedrockGLMError(Kind::httpError, status, std::move(body));
}

QString BedrockGLMError::errorDescription() const
{
    switch (m_kind) {
    case Kind::httpError: return QStringLiteral("Bedrock GLM request failed with HTTP %1: %2").arg(m_statusCode).arg(m_body);
    case Kind::invalidResponse: return QStringLiteral("Bedrock GLM returned an invalid response.");
    case Kind::missingMessage: return QStringLiteral("Bedrock GLM returned no assistant message.");
    }
    // Reached only when m_kind holds none of the named kinds.
    return {};
}

QString aiErrorDescription(const std::exception_ptr &error)
{
    // Types without a handler below leave the try quietly and go to describeException with the
    // same pointer.
    try {
        std::rethrow_exception(error);
    } catch (const BedrockError &failure) {
        return failure.errorDescription();
    } catch (const BedrockGLMError &failure) {
        return failure.errorDescription();
    } catch (const AINotConfiguredError &failure) {
        return failure.loggedUserMessage();
    } catch (const AITransportError &failure) {
        return failure.description();
    } catch (const DecodingError &failure) {
        return failure.description();
    } catch (...) {
    }
    // A driver's failure and anything else read as they do everywhere.
    return describeException(error);
}
