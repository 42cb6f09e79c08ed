#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// A SpiderMonkey context owned by a thread of its own. Callers on any thread hand a script over
// and wait for its result; calls are served one at a time, in order. Each library keeps a global
// object of its own, so two libraries never see each other's names.
class ScriptEngine {
public:
    using GlobalId = int;
    static constexpr int defaultTimeoutMs = 5000;

    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    // A fresh global with the standard classes; -1 when the engine could not start.
    GlobalId createGlobal();
    // Sets the given string globals, then evaluates the script in that global. The result as a
    // string (JavaScript's String conversion); none for null, undefined, a thrown error or a
    // script interrupted after timeoutMs.
    std::optional<QString> evaluate(GlobalId global, const QString &script,
                                    const std::vector<std::pair<QString, QString>> &strings = {},
                                    int timeoutMs = defaultTimeoutMs);

private:
    struct Context;
    void run();
    // Runs the job on the owner thread and waits; past timeoutMs the running script is interrupted.
    void perform(const std::function<void(Context &)> &job, int timeoutMs);

    std::mutex m_callMutex; // one caller at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void(Context &)> m_job;
    bool m_jobDone = false;
    bool m_stopping = false;
    std::unique_ptr<Context> m_context;
    std::thread m_thread;
};
