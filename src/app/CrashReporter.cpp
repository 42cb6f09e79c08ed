/*
 * Collects crash messages in memory and, if the options ask for it, hooks the terminate handler. A
 * terminate handler is a plain function without context, so it reports through the shared
 * instance.
 */
#include "app/CrashReporter.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcCrash, "tavo.crash", QtInfoMsg)

namespace {
std::terminate_handler previousTerminate = nullptr;

void reportTerminate()
{
    QString what = QStringLiteral("unknown exception");
    // Null when terminate was called with no exception in flight; the default text then stands.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            what = QString::fromUtf8(error.what());
        } catch (...) {
            what = QStringLiteral("non-standard exception");
        }
    }
    CrashReporter::shared().capture(QStringLiteral("Uncaught exception: ") + what);
    if (previousTerminate)
        previousTerminate();
    // Reached when there is no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}
} // namespace

CrashReporter &CrashReporter::shared()
{
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::start(const Options &options)
{
    m_options = options;
    m_started = true;
    // A second installation would save reportTerminate as its own predecessor, and it would then
    // call itself endlessly.
    if (options.reportUncaughtExceptions && !previousTerminate)
        previousTerminate = std::set_terminate(reportTerminate);
    qCDebug(lcCrash) << "Crash reporting started (reports stay on this machine)";
}

void CrashReporter::capture(const QString &message)
{
    if (!m_started)
        return;
    m_reports.append(message);
    qCDebug(lcCrash).noquote() << "Report:" << message;
}

void CrashReporter::reset()
{
    // The terminate handler stays installed, but capture() drops its messages until the next
    // start().
    m_started = false;
    m_options = {};
    m_reports.clear();
}
