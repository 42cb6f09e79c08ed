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
            m_longestGapMs = std::max(m_longestGapMs, m_sinceBeat.restart());
            ++m_beats;
        });
        m_sinceBeat.start();
        m_timer.start();
    }

    // The longest gap so far, the time since the last beat included.
    qint64 longestGapMs() const { return std::max(m_longestGapMs, m_sinceBeat.elapsed()); }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceBeat;
    qint64 m_longestGapMs = 0;
    int m_beats = 0;
};
