/*
 * Keeps the stop handlers in a shared table that each registration points to weakly, so a
 * registration may outlive its AgentStop and then has nothing to remove.
 */
#include "services/agent/AgentRoundTypes.h"

#include <map>

struct AgentStop::Registration::Handlers {
    std::map<quint64, std::function<void()>> byId; // ids grow, so the map keeps registration order
    quint64 nextId = 1;
};

AgentStop::Registration::Registration(Registration &&other) noexcept
    : m_handlers(std::move(other.m_handlers)), m_id(std::exchange(other.m_id, 0))
{
}

AgentStop::Registration &AgentStop::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // Takes over the old registration, whose handler is removed when this local goes out of
        // scope.
        Registration released(std::move(*this));
        m_handlers = std::move(other.m_handlers);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

AgentStop::Registration::~Registration()
{
    if (auto handlers = m_handlers.lock())
        handlers->byId.erase(m_id);
}

AgentStop::AgentStop() : m_handlers(std::make_shared<Registration::Handlers>()) { }

void AgentStop::stop()
{
    if (m_stopped)
        return;
    // Set before the handlers run, so a nested stop() returns at once and an onStop() made by a
    // handler runs its handler immediately.
    m_stopped = true;
    // A handler may drop registrations (its own included), so take them out first.
    auto handlers = std::exchange(m_handlers->byId, {});
    for (auto &[id, handler] : handlers)
        handler();
}

AgentStop::Registration AgentStop::onStop(std::function<void()> handler)
{
    if (m_stopped) {
        handler();
        return {};
    }
    const quint64 id = m_handlers->nextId++;
    m_handlers->byId.emplace(id, std::move(handler));
    return Registration(m_handlers, id);
}
