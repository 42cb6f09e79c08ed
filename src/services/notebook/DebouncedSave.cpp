/*
 * Holds one callback behind a single-shot timer, whose running state is the only record that a
 * save is pending.
 */
#include "services/notebook/DebouncedSave.h"

#include <QCoreApplication>

DebouncedSave::DebouncedSave(std::function<void()> save, int delayMs, QObject *parent)
    : QObject(parent), m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_save(); });
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DebouncedSave::flush);
}

DebouncedSave::~DebouncedSave()
{
    flush();
}

void DebouncedSave::schedule()
{
    m_timer.start();
}

void DebouncedSave::flush()
{
    if (!m_timer.isActive())
        return;
    // Stopping first clears the pending state, so the timeout cannot save again and a schedule()
    // made by the callback survives.
    m_timer.stop();
    m_save();
}
