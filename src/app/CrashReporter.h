#pragma once

#include <QString>
#include <QStringList>

// Crash and error reporting without an outside service: reports go to the debug log and are kept
// in memory. Started at launch unless "reportCrashes" is stored as false.
class CrashReporter {
public:
    struct Options {
        QString dsn;                      // empty: no service configured
        bool sendDefaultPersonalData = false;
        bool reportUncaughtExceptions = true;
        bool debug = false;
    };

    static CrashReporter &shared();

    void start(const Options &options);
    bool isStarted() const { return m_started; }
    const Options &options() const { return m_options; }

    void capture(const QString &message);
    QStringList recordedReports() const { return m_reports; }
    // Forgets the started state and the reports (tests).
    void reset();

private:
    bool m_started = false;
    Options m_options;
    QStringList m_reports;
};
