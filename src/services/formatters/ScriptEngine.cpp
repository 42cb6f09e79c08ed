/*
 * Runs script jobs on one dedicated thread, which creates, uses and frees the SpiderMonkey
 * context. A caller stores a job in the single slot, wakes the thread and sleeps until m_jobDone
 * is set; m_callMutex keeps a second caller from touching the slot meanwhile. When the runtime is
 * absent jobs are skipped but still reported done, so callers get their initial -1 or none.
 */
#include "services/formatters/ScriptEngine.h"

#include "services/formatters/ScriptRuntimeLibrary.h"
#include "services/formatters/spidermonkey/ScriptRuntime.h"

#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcScriptEngine, "tavo.scriptengine")

struct ScriptEngine::Context {
    TavoScriptContext *runtime = nullptr;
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
    // The thread wakes, leaves its loop and frees the context itself, because a SpiderMonkey
    // context belongs to the thread that made it.
    m_wake.notify_all();
    m_thread.join();
}

void ScriptEngine::run()
{
    TavoScriptContext *runtime = nullptr;
    if (const std::optional<std::string> failure = loadScriptRuntimeLibrary())
        qCWarning(lcScriptEngine) << "The script engine could not be loaded:" << failure->c_str();
    else if (!(runtime = tavo_script_context_new()))
        qCWarning(lcScriptEngine) << "The script engine could not start";
    {
        // Published under the mutex because perform reads the pointer from other threads.
        std::lock_guard lock(m_mutex);
        m_context->runtime = runtime;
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
            // A moved-from std::function has an unspecified state, so the slot is emptied
            // explicitly; otherwise the wait above might see the same job again.
            m_job = nullptr;
        }
        // Runs without m_mutex held, so that a waiting caller can wake at its timeout and request
        // the interruption.
        if (m_context->runtime)
            job(*m_context);
        {
            std::lock_guard lock(m_mutex);
            m_jobDone = true;
        }
        m_wake.notify_all();
    }

    if (runtime)
        tavo_script_context_free(runtime);
}

void ScriptEngine::perform(const std::function<void(Context &)> &job, int timeoutMs)
{
    std::lock_guard call(m_callMutex);
    std::unique_lock lock(m_mutex);
    // An interruption stays in force until it is withdrawn, so one left by an earlier timeout
    // would end this script too.
    if (m_context->runtime)
        tavo_script_set_interrupted(m_context->runtime, false);
    m_jobDone = false;
    m_job = job;
    // Both sides wait on the same condition variable, each with its own predicate, hence
    // notify_all.
    m_wake.notify_all();
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_jobDone; })) {
        qCWarning(lcScriptEngine) << "A script ran longer than" << timeoutMs << "ms and was interrupted";
        tavo_script_set_interrupted(m_context->runtime, true);
        // Waits without a limit, because the job writes to the caller's locals by reference and
        // must have ended before this returns.
        m_wake.wait(lock, [this] { return m_jobDone; });
    }
    m_jobDone = false;
}

ScriptEngine::GlobalId ScriptEngine::createGlobal()
{
    GlobalId id = -1;
    perform([&id](Context &engine) { id = tavo_script_global_new(engine.runtime); }, defaultTimeoutMs);
    return id;
}

std::optional<QString> ScriptEngine::evaluate(GlobalId global, const QString &script,
                                              const std::vector<std::pair<QString, QString>> &strings, int timeoutMs)
{
    std::optional<QString> answer;
    perform(
        [&](Context &engine) {
            // Stops at the first string that cannot be set; the script could otherwise read the
            // value left by an earlier call.
            for (const auto &[name, value] : strings)
                if (!tavo_script_set_string(engine.runtime, global, name.toUtf8().constData(),
                                            reinterpret_cast<const char16_t *>(value.utf16()), size_t(value.size())))
                    return;
            QString text;
            // Captures nothing so that it converts to a plain function pointer; the target string
            // arrives as the receiver. The runtime writes UTF-16 units directly into the resized
            // QString.
            const auto allocate = [](void *receiver, size_t length) {
                auto *text = static_cast<QString *>(receiver);
                text->resize(qsizetype(length));
                return reinterpret_cast<char16_t *>(text->data());
            };
            if (tavo_script_evaluate(engine.runtime, global, reinterpret_cast<const char16_t *>(script.utf16()),
                                     size_t(script.size()), allocate, &text))
                answer = std::move(text);
        },
        timeoutMs);
    return answer;
}
