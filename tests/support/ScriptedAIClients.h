#pragma once

#include "support/AIModelFakes.h"

#include "services/ai/AIClients.h"

// A test's AI clients pointed at a scripted model (FakeAWS on a loopback port); clearing
// configuration leaves AI unset. A fixture takes it as a base, so aws, configuration and clients
// read as its own.
struct ScriptedAIClients {
    ScriptedAIClients() = default;
    ScriptedAIClients(const ScriptedAIClients &) = delete;
    ScriptedAIClients &operator=(const ScriptedAIClients &) = delete;

    FakeAWS aws;
    AIConfiguration configuration = aws.configuration();
    AIClients clients{[this] { return configuration; }};
};
