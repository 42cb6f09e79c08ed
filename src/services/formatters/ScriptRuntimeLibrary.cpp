/*
 * Connects the program to the script runtime through a library opened on demand. The load function
 * reports the outcome, and the functions below it carry the names of the C interface, so callers
 * use them like ordinary functions. ScriptEngine loads first and calls the others only when no
 * failure message came back.
 */
#include "services/formatters/ScriptRuntimeLibrary.h"

#include "platform/LazyLibrary.h"
#include "services/formatters/spidermonkey/ScriptRuntime.h"

namespace {

LazyLibrary &runtimeLibrary()
{
    // A function-local static is built on the first call, once even with several threads, so
    // loading and calling share one library object.
    static LazyLibrary library(LazyLibrary::ownLibraryPath(TAVO_SCRIPT_RUNTIME_FILE));
    return library;
}

} // namespace

std::optional<std::string> loadScriptRuntimeLibrary()
{
    return runtimeLibrary().load();
}

// Each entry repeats a signature from ScriptRuntime.h and its argument names in order; a change
// there has to be made here as well.
TAVO_LAZY_FUNCTION(runtimeLibrary(), TavoScriptContext *, tavo_script_context_new, (), ())
TAVO_LAZY_FUNCTION(runtimeLibrary(), void, tavo_script_context_free, (TavoScriptContext * context), (context))
TAVO_LAZY_FUNCTION(runtimeLibrary(), int, tavo_script_global_new, (TavoScriptContext * context), (context))
TAVO_LAZY_FUNCTION(runtimeLibrary(), bool, tavo_script_set_string,
                   (TavoScriptContext * context, int global, const char *name, const char16_t *value, size_t length),
                   (context, global, name, value, length))
TAVO_LAZY_FUNCTION(runtimeLibrary(), bool, tavo_script_evaluate,
                   (TavoScriptContext * context, int global, const char16_t *script, size_t length,
                    char16_t *(*allocate)(void *receiver, size_t length), void *receiver),
                   (context, global, script, length, allocate, receiver))
TAVO_LAZY_FUNCTION(runtimeLibrary(), void, tavo_script_set_interrupted, (TavoScriptContext * context, bool requested),
                   (context, requested))
