/*
 * Keeps reports in memory while started and hooks the runtime's terminate handler, so that an
 * uncaught exception is recorded before the process ends. The handler reaches a reporter through
 * one global pointer, which start sets and close or destruction clears.
 */
#include "services/CrashReporter.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcCrash, "tavo.crash", QtInfoMsg)

namespace {
std::terminate_handler previousTerminate = nullptr;
// The runtime's terminate hook is one per process and carries no context, so it reaches the
// started reporter through this.
CrashReporter *terminateReporter = nullptr;

void reportTerminate()
{
    QString what = QStringLiteral("unknown exception");
    // Terminate can also run with no exception in flight, for example when a joinable std::thread
    // is destroyed; the default text then stays.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            what = QString::fromUtf8(error.what());
        } catch (...) {
            what = QStringLiteral("non-standard exception");
        }
    }
    if (terminateReporter)
        terminateReporter->capture(QStringLiteral("Uncaught exception: ") + what);
    if (previousTerminate)
        previousTerminate();
    // A terminate handler must not return, so this ends the process if the previous one did.
    std::abort();
}
} // namespace

CrashReporter::~CrashReporter()
{
    if (terminateReporter == this)
        terminateReporter = nullptr;
}

void CrashReporter::start(const Options &options)
{
    m_options = options;
    m_started = true;
    if (options.reportUncaughtExceptions) {
        terminateReporter = this;
        // Installed once per process. A second install would save reportTerminate as its own
        // predecessor and make it call itself without end.
        if (!previousTerminate)
            previousTerminate = std::set_terminate(reportTerminate);
    }
    qCDebug(lcCrash) << "Crash reporting started (reports stay on this machine)";
}

void CrashReporter::close()
{
    m_started = false;
    // Another reporter started later keeps its place. The handler stays installed and, with no
    // reporter set, only passes control on.
    if (terminateReporter == this)
        terminateReporter = nullptr;
    qCDebug(lcCrash) << "Crash reporting stopped";
}

void CrashReporter::capture(const QString &message)
{
    if (!m_started)
        return;
    m_reports.append(message);
    qCDebug(lcCrash).noquote() << "Report:" << message;
}
