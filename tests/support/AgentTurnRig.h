#pragma once

#include "support/ScriptedAIClients.h"
#include "support/WaitUntil.h"

#include "services/agent/AgentChatController.h"

#include <QUuid>

// An agent conversation over the scripted model.
struct AgentTurnRig : ScriptedAIClients {
    // A scope of its own over the store, whose turns and summaries reach the scripted model.
    AgentChatScope scopeOver(ObjectStore *store)
    {
        AgentChatScope scope;
        scope.scopeId = QUuid::createUuid();
        scope.modelContainer = store;
        scope.ai = &clients;
        return scope;
    }

    // Until the chat's turn has ended: nothing streams and no task holds on. False when the time ran out.
    static bool turnEnded(const AgentChatController &chat, int timeoutMs = 5000)
    {
        return waitUntil([&chat] { return !chat.isStreaming() && !chat.hasStreamingTask(); }, timeoutMs);
    }
};
