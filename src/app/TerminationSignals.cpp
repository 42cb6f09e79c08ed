/*
 * Carries termination signals from the handler to the event loop through a pipe. The handler
 * writes the signal number as one byte, the notifier sees the read end become readable, and
 * readPending emits received for each byte. The constructor installs the handlers and the
 * destructor restores the earlier ones.
 */
#include "app/TerminationSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

Q_LOGGING_CATEGORY(lcSignals, "tavo.signals", QtInfoMsg)

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};
// Written by the handler, which may only make async-signal-safe calls.
volatile sig_atomic_t signalWriteEnd = -1;
struct sigaction previousActions[handledSignals.size()];

void onTerminationSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    Q_ASSERT(signalWriteEnd < 0);
    int ends[2];
    // Non-blocking, so a full pipe cannot hang the handler and an empty one ends the loop in
    // readPending.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals) << "Cannot watch for termination signals:" << strerror(errno);
        return;
    }
    m_readEnd = ends[0];
    // Set before the handlers are installed, so they find an open pipe.
    signalWriteEnd = ends[1];
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readEnd < 0)
        return;
    // Handlers go first; a signal after the close would write to a dead or reused descriptor.
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    ::close(signalWriteEnd);
    signalWriteEnd = -1;
    ::close(m_readEnd);
}

void TerminationSignals::readPending()
{
    char bytes[16];
    ssize_t count;
    while ((count = ::read(m_readEnd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcSignals) << "Ending on signal" << int(bytes[i]);
            emit received(int(bytes[i]));
        }
}
