#pragma once

#include <memory>

class AgentEngine;
struct ApplicationEnvironment;

// The engine of one conversation, from the application's services, over a driver session of its
// own that opens saved connections as their windows do, SSH tunnels included.
std::shared_ptr<AgentEngine> makeAgentEngine(const ApplicationEnvironment &environment);
