#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <variant>

// The error of the Bedrock client and of the credential manager.
class BedrockError : public std::exception {
public:
    struct HttpError {
        int statusCode;
        QString body;
    };
    struct CognitoError {
        QString message;
    };
    struct InvalidResponse { };
    // An event stream that broke off, failed its checks, or carried an exception or error frame.
    struct StreamError {
        QString message;
    };
    using Case = std::variant<HttpError, CognitoError, InvalidResponse, StreamError>;

    explicit BedrockError(Case value);
    static BedrockError httpError(int status, QString body) { return BedrockError(HttpError{status, std::move(body)}); }
    static BedrockError cognitoError(QString message) { return BedrockError(CognitoError{std::move(message)}); }
    static BedrockError invalidResponse() { return BedrockError(InvalidResponse{}); }
    static BedrockError streamError(QString message) { return BedrockError(StreamError{std::move(message)}); }

    const Case &value() const { return m_value; }
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Case m_value;
    QByteArray m_what;
};

// The errors the GLM chat-completions client raises itself.
class BedrockGLMError : public std::exception {
public:
    enum class Kind { httpError, invalidResponse, missingMessage };

    static BedrockGLMError httpError(int status, QString body);
    static BedrockGLMError invalidResponse() { return BedrockGLMError(Kind::invalidResponse, 0, {}); }
    static BedrockGLMError missingMessage() { return BedrockGLMError(Kind::missingMessage, 0, {}); }

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    BedrockGLMError(Kind kind, int status, QString body);

    Kind m_kind;
    int m_statusCode;
    QString m_body;
    QByteArray m_what;
};

// No answer at all: the connection failed, timed out, was refused or broke off.
class AITransportError : public std::exception {
public:
    explicit AITransportError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) { }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// The sentence shown to the user for any failure of the AI layer or of a driver call.
QString aiErrorDescription(const std::exception_ptr &error);
