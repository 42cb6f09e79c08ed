/*
 * Implements the C interface over SpiderMonkey: a context owns a list of globals, and callers
 * address them by index. Evaluation enters the chosen global's realm, runs the script, converts
 * the result to a string and copies it into a buffer the caller provides. Failures are reported as
 * false, null or -1, and the string and evaluation functions clear the pending exception before
 * returning. An atomic flag, read by the interrupt callback, lets another thread end a running
 * script.
 */
#include "services/formatters/spidermonkey/ScriptRuntime.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

struct TavoScriptContext {
    JSContext *context = nullptr;
    // Atomic because another thread sets it while the owner thread is inside a script.
    std::atomic<bool> interruptRequested{false};
    // The index is the global's id. Entries are not removed one by one, so ids stay valid until
    // the context is freed; the persistent roots keep the garbage collector from reclaiming the
    // globals.
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> globals;
};

namespace {

const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// SpiderMonkey starts once per process and cannot start again after it shut down, so the library
// outlives every context: it shuts down when the process exits.
bool libraryStarted()
{
    static const bool started = [] {
        if (!JS_Init())
            return false;
        std::atexit(JS_ShutDown);
        return true;
    }();
    return started;
}

bool interruptCallback(JSContext *context)
{
    // Returning false ends the running script without a catchable exception.
    const auto *owner = static_cast<const TavoScriptContext *>(JS_GetContextPrivate(context));
    // A request withdrawn before the callback runs lets the script continue.
    return !(owner && owner->interruptRequested.load());
}

JSObject *globalOf(TavoScriptContext *owner, int global)
{
    // Also catches the -1 of a global that could not be created, so using such an id fails without
    // an out-of-range access.
    if (global < 0 || size_t(global) >= owner->globals.size())
        return nullptr;
    return *owner->globals[size_t(global)];
}

} // namespace

extern "C" {

TavoScriptContext *tavo_script_context_new()
{
    if (!libraryStarted())
        return nullptr;
    JSContext *context = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!context)
        return nullptr;
    // SpiderMonkey needs its self-hosted code before the first global is created in the context.
    if (!JS::InitSelfHostedCode(context)) {
        JS_DestroyContext(context);
        return nullptr;
    }
    auto *owner = new TavoScriptContext;
    owner->context = context;
    // The callback finds the flag through this private pointer.
    JS_SetContextPrivate(context, owner);
    JS_AddInterruptCallback(context, interruptCallback);
    return owner;
}

void tavo_script_context_free(TavoScriptContext *owner)
{
    if (!owner)
        return;
    // The persistent roots must go before their context is destroyed; left to the delete below,
    // they would be released too late.
    owner->globals.clear();
    JS_DestroyContext(owner->context);
    delete owner;
}

int tavo_script_global_new(TavoScriptContext *owner)
{
    JSContext *context = owner->context;
    JS::RealmOptions options;
    JS::RootedObject global(context, JS_NewGlobalObject(context, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global)
        return -1;
    // Objects are created in the current realm, so the new global's realm is entered before its
    // standard classes are added.
    JSAutoRealm realm(context, global);
    if (!JS::InitRealmStandardClasses(context))
        return -1;
    owner->globals.push_back(std::make_unique<JS::PersistentRootedObject>(context, global));
    // The first global gets id 0, the next one 1.
    return int(owner->globals.size() - 1);
}

bool tavo_script_set_string(TavoScriptContext *owner, int global, const char *name, const char16_t *value,
                            size_t length)
{
    JSContext *context = owner->context;
    JS::RootedObject object(context, globalOf(owner, global));
    if (!object)
        return false;
    JSAutoRealm realm(context, object);
    JS::RootedString string(context, JS_NewUCStringCopyN(context, value, length));
    JS::RootedValue stringValue(context, JS::StringValue(string));
    if (!string || !JS_SetProperty(context, object, name, stringValue)) {
        // An exception left pending would carry over into the next call on this context.
        JS_ClearPendingException(context);
        return false;
    }
    return true;
}

bool tavo_script_evaluate(TavoScriptContext *owner, int global, const char16_t *script, size_t length,
                          char16_t *(*allocate)(void *receiver, size_t length), void *receiver)
{
    JSContext *context = owner->context;
    JS::RootedObject object(context, globalOf(owner, global));
    if (!object)
        return false;
    JSAutoRealm realm(context, object);
    JS::CompileOptions options(context);
    options.setFileAndLine("formatter", 1);
    JS::SourceText<char16_t> source;
    JS::RootedValue result(context);
    // Borrowed means the source is not copied or freed here, so the caller's buffer has to last
    // until evaluation ends.
    if (!source.init(context, script, length, JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(context, options, source, &result)) {
        JS_ClearPendingException(context);
        return false;
    }
    // Tested before the conversion, which would turn null into the text "null" and hide the
    // failure signalled by the formatters' wrapper.
    if (result.isNullOrUndefined())
        return false;
    // Converting an object can run its own toString, so this step can throw as well.
    JS::RootedString text(context, JS::ToString(context, result));
    if (!text) {
        JS_ClearPendingException(context);
        return false;
    }
    // Counted in UTF-16 units without a terminator, so the buffer must hold exactly that many:
    // "a\n" needs 2.
    const size_t textLength = JS_GetStringLength(text);
    char16_t *buffer = allocate(receiver, textLength);
    if (!JS_CopyStringChars(context, mozilla::Range<char16_t>(buffer, textLength), text)) {
        JS_ClearPendingException(context);
        return false;
    }
    return true;
}

void tavo_script_set_interrupted(TavoScriptContext *owner, bool requested)
{
    // Stored before the callback is requested, so that the callback sees the new value.
    // Withdrawing needs no request, since the callback reads the flag each time.
    owner->interruptRequested = requested;
    if (requested)
        JS_RequestInterruptCallback(owner->context);
}
}
