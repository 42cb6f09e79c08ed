#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// A 10 ms timer on the main thread that keeps the longest gap between its beats: how long the
// window stood without answering while it ran.
class MainThreadHeartbeat {
public:
    explicit MainThreadHeartbeat(int intervalMs = 10)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceBeat.restart();
            if (gap > m_longestGapMs) {
                m_longestGapMs = gap;
                m_longestGapEndedAtMs = m_sinceStart.elapsed();
            }
            ++m_beats;
        });
        m_sinceStart.start();
        m_sinceBeat.start();
        m_timer.start();
    }

    // The longest gap so far, the time since the last beat included.
    qint64 longestGapMs() const { return std::max(m_longestGapMs, m_sinceBeat.elapsed()); }
    // When the longest gap between two beats ended, from the heartbeat's start.
    qint64 longestGapEndedAtMs() const { return m_longestGapEndedAtMs; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceBeat;
    qint64 m_longestGapMs = 0;
    qint64 m_longestGapEndedAtMs = 0;
    int m_beats = 0;
};
