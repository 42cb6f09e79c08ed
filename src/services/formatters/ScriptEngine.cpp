#include "services/formatters/ScriptEngine.h"

#include <QLoggingCategory>

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcScriptEngine, "tavo.scriptengine")

namespace {

const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

bool interruptCallback(JSContext *context);

// SpiderMonkey starts once per process and cannot start again after it shut down, so the library
// outlives every engine: it shuts down when the process exits.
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

std::atomic<bool> *interruptFlag(JSContext *context)
{
    return static_cast<std::atomic<bool> *>(JS_GetContextPrivate(context));
}

bool interruptCallback(JSContext *context)
{
    // Returning false ends the running script without a catchable exception.
    std::atomic<bool> *flag = interruptFlag(context);
    return !(flag && flag->load());
}

QString toQString(JSContext *context, JS::HandleString string)
{
    const size_t length = JS_GetStringLength(string);
    QString text(qsizetype(length), Qt::Uninitialized);
    if (!JS_CopyStringChars(context, mozilla::Range<char16_t>(reinterpret_cast<char16_t *>(text.data()), length),
                            string))
        return {};
    return text;
}

} // namespace

struct ScriptEngine::Context {
    JSContext *context = nullptr;
    std::atomic<bool> interruptRequested{false};
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> globals;
};

ScriptEngine::ScriptEngine() : m_context(std::make_unique<Context>())
{
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this] { run(); });
    // The context exists (or failed to) before the first call is accepted.
    m_wake.wait(lock, [this] { return m_jobDone; });
    m_jobDone = false;
}

ScriptEngine::~ScriptEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ScriptEngine::run()
{
    JSContext *context = libraryStarted() ? JS_NewContext(JS::DefaultHeapMaxBytes) : nullptr;
    if (context && !JS::InitSelfHostedCode(context)) {
        JS_DestroyContext(context);
        context = nullptr;
    }
    if (context) {
        JS_SetContextPrivate(context, &m_context->interruptRequested);
        JS_AddInterruptCallback(context, interruptCallback);
    } else {
        qCWarning(lcScriptEngine) << "The script engine could not start";
    }
    {
        std::lock_guard lock(m_mutex);
        m_context->context = context;
        m_jobDone = true;
    }
    m_wake.notify_all();

    for (;;) {
        std::function<void(Context &)> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_job; });
            if (m_stopping)
                break;
            job = std::move(m_job);
            m_job = nullptr;
        }
        if (m_context->context)
            job(*m_context);
        {
            std::lock_guard lock(m_mutex);
            m_jobDone = true;
        }
        m_wake.notify_all();
    }

    m_context->globals.clear();
    if (context)
        JS_DestroyContext(context);
}

void ScriptEngine::perform(const std::function<void(Context &)> &job, int timeoutMs)
{
    std::lock_guard call(m_callMutex);
    std::unique_lock lock(m_mutex);
    m_context->interruptRequested = false;
    m_jobDone = false;
    m_job = job;
    m_wake.notify_all();
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_jobDone; })) {
        qCWarning(lcScriptEngine) << "A script ran longer than" << timeoutMs << "ms and was interrupted";
        m_context->interruptRequested = true;
        JS_RequestInterruptCallback(m_context->context);
        m_wake.wait(lock, [this] { return m_jobDone; });
    }
    m_jobDone = false;
}

ScriptEngine::GlobalId ScriptEngine::createGlobal()
{
    GlobalId id = -1;
    perform(
        [&id](Context &engine) {
            JSContext *context = engine.context;
            JS::RealmOptions options;
            JS::RootedObject global(context,
                                    JS_NewGlobalObject(context, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
            if (!global)
                return;
            JSAutoRealm realm(context, global);
            if (!JS::InitRealmStandardClasses(context))
                return;
            engine.globals.push_back(std::make_unique<JS::PersistentRootedObject>(context, global));
            id = GlobalId(engine.globals.size() - 1);
        },
        defaultTimeoutMs);
    return id;
}

std::optional<QString> ScriptEngine::evaluate(GlobalId global, const QString &script,
                                              const std::vector<std::pair<QString, QString>> &strings, int timeoutMs)
{
    std::optional<QString> answer;
    perform(
        [&](Context &engine) {
            if (global < 0 || size_t(global) >= engine.globals.size())
                return;
            JSContext *context = engine.context;
            JS::RootedObject object(context, *engine.globals[size_t(global)]);
            JSAutoRealm realm(context, object);
            for (const auto &[name, value] : strings) {
                JS::RootedString string(context, JS_NewUCStringCopyN(context, reinterpret_cast<const char16_t *>(value.utf16()),
                                                                     size_t(value.size())));
                JS::RootedValue stringValue(context, JS::StringValue(string));
                if (!string || !JS_SetProperty(context, object, name.toUtf8().constData(), stringValue)) {
                    JS_ClearPendingException(context);
                    return;
                }
            }
            JS::CompileOptions options(context);
            options.setFileAndLine("formatter", 1);
            JS::SourceText<char16_t> source;
            if (!source.init(context, reinterpret_cast<const char16_t *>(script.utf16()), size_t(script.size()),
                             JS::SourceOwnership::Borrowed)) {
                JS_ClearPendingException(context);
                return;
            }
            JS::RootedValue result(context);
            if (!JS::Evaluate(context, options, source, &result)) {
                JS_ClearPendingException(context);
                return;
            }
            if (result.isNullOrUndefined())
                return;
            JS::RootedString text(context, JS::ToString(context, result));
            if (!text) {
                JS_ClearPendingException(context);
                return;
            }
            answer = toQString(context, text);
        },
        timeoutMs);
    return answer;
}
