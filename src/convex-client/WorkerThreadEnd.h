#pragma once

#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QThread>

namespace convex {

// Ends the calling worker thread's loop once the objects it ran are deleted: what they let go is
// deleted here too, and with it the thread's last use of TLS, whose OpenSSL state is then freed
// before the thread is waited for.
inline void quitWorkerThread()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Crypto::releaseThreadState();
    QThread::currentThread()->quit();
}

} // namespace convex
