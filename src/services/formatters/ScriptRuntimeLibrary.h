#pragma once

#include <optional>
#include <string>

// libtavo_spidermonkey (spidermonkey/ScriptRuntime.h) is opened the first time a script engine
// starts, not at the program's start. The message of the loader when it cannot be opened.
std::optional<std::string> loadScriptRuntimeLibrary();
