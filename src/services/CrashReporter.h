#pragma once

#include <QString>
#include <QStringList>

// Crash and error reporting without an outside service: reports go to the debug log and are kept
// in memory. Started at launch unless "reportCrashes" is stored as false; one per application
// environment.
class CrashReporter {
public:
    struct Options {
        QString dsn;                      // empty: no service configured
        bool sendDefaultPersonalData = false;
        bool reportUncaughtExceptions = true;
        bool debug = false;
    };

    CrashReporter() = default;
    ~CrashReporter();
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    // Uncaught exceptions go to the reporter started last, while it exists.
    void start(const Options &options);
    bool isStarted() const { return m_started; }
    // Stops reporting until the next start (the next launch).
    void close();
    const Options &options() const { return m_options; }

    void capture(const QString &message);
    QStringList recordedReports() const { return m_reports; }

private:
    bool m_started = false;
    Options m_options;
    QStringList m_reports;
};
