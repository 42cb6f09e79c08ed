#pragma once

#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// Times one step of the start-up: when it goes (or at end()), the step's own time and the time
// since the program was loaded are written to the "tavo.startup" debug category.
class StartupStep {
public:
    explicit StartupStep(const char *name);
    ~StartupStep() { end(); }
    StartupStep(const StartupStep &) = delete;
    StartupStep &operator=(const StartupStep &) = delete;

    void end();
    // Milliseconds since the program was loaded.
    static double sinceLoad();

private:
    const char *m_name;
    std::chrono::steady_clock::time_point m_start;
    bool m_ended = false;
};
