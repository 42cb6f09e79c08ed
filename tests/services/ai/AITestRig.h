/*
 * Supplies AI clients wired to a fake AWS server, and a way to await a coroutine from plain test
 * code. The clients get their settings through callbacks, so a test may change `configuration`
 * after the rig is built. run() starts collect(), which stores the result or the exception in an
 * Outcome, and then waits for `done`.
 */
#pragma once

#include "support/AIModelFakes.h"
#include "support/WaitUntil.h"

#include "services/ai/AIConfiguration.h"
#include "services/ai/AIErrors.h"
#include "services/ai/BedrockGLMService.h"
#include "services/ai/BedrockService.h"
#include "services/ai/CognitoCredentialManager.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

// The AI clients pointed at one FakeAWS on a loopback port.
struct AITestRig {
    FakeAWS aws;
    QNetworkAccessManager network;
    // Member order matters: this needs `aws`, and the clients below need `network` and
    // `credentials`.
    AIConfiguration configuration = aws.configuration();
    CognitoCredentialManager credentials{network, [this] { return configuration; }};
    BedrockService bedrock{network, credentials, [this] { return configuration; }};
    BedrockGLMService glm{network, credentials, [this] { return configuration; }};

    static nlohmann::ordered_json bodyOf(const RecordedHttpRequest &request)
    {
        return nlohmann::ordered_json::parse(request.body.toStdString());
    }
};

// A task's outcome, collected while the event loop runs.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    QString errorText() const { return error ? aiErrorDescription(error) : QString(); }
};

template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        // Stored so that the test can inspect it, since run() doesn't keep the task that collect()
        // returns.
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs the task to its end with the event loop turning.
template <typename T>
Outcome<T> run(QCoro::Task<T> &&task, int timeoutMs = 10000)
{
    Outcome<T> outcome;
    collect(std::move(task), &outcome);
    waitUntil([&outcome] { return outcome.done; }, timeoutMs);
    return outcome;
}
