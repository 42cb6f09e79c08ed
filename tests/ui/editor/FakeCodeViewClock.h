#pragma once

#include "ui/editor/CodeViewCompletion.h"

#include <QCoroSignal>
#include <QObject>

#include <vector>

// Sleeps of a code view's completion requests that end only when the test lets time pass, or,
// as cut short, when the clock goes: no request is left suspended after the test.
class FakeCodeViewClock : public QObject {
    Q_OBJECT
public:
    ~FakeCodeViewClock() override
    {
        m_stopping = true;
        emit advanced();
    }
    std::vector<int> sleeps;
    CodeViewCompletion::Clock clock()
    {
        return [this](std::chrono::milliseconds duration) { return sleep(this, duration); };
    }
    // Ends every sleep that is running.
    void advance() { emit advanced(); }
signals:
    void advanced();

private:
    static QCoro::Task<bool> sleep(FakeCodeViewClock *self, std::chrono::milliseconds duration)
    {
        self->sleeps.push_back(int(duration.count()));
        co_await qCoro(self, &FakeCodeViewClock::advanced);
        co_return !self->m_stopping;
    }
    bool m_stopping = false;
};
