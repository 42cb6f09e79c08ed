#pragma once

#include <cstddef>

// The C interface of libtavo_spidermonkey, our own small library around SpiderMonkey. The program
// opens it the first time a formatter runs (ScriptRuntimeLibrary.h): loading and relocating
// SpiderMonkey would cost every start tens of milliseconds. Only plain UTF-16 buffers cross it.
extern "C" {

struct TavoScriptContext;

// A context, used from then on by the calling thread only (but for tavo_script_set_interrupted);
// null when the engine cannot start.
TavoScriptContext *tavo_script_context_new();
void tavo_script_context_free(TavoScriptContext *context);

// A fresh global with the standard classes: its id, or -1.
int tavo_script_global_new(TavoScriptContext *context);
// Sets a string property of the global; false when it could not.
bool tavo_script_set_string(TavoScriptContext *context, int global, const char *name, const char16_t *value,
                            size_t length);
// Evaluates the script in the global and writes its String conversion into the buffer that
// allocate(receiver, length) returns. False for null, undefined, a thrown error or an interruption.
bool tavo_script_evaluate(TavoScriptContext *context, int global, const char16_t *script, size_t length,
                          char16_t *(*allocate)(void *receiver, size_t length), void *receiver);
// From any thread: with requested, ends the running script at its next interrupt check (and any
// started after) without a catchable exception; without, lets scripts run again.
void tavo_script_set_interrupted(TavoScriptContext *context, bool requested);
}
