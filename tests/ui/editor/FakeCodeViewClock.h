#pragma once

#include "ui/editor/CodeViewCompletion.h"

#include <QCoroSignal>
#include <QObject>

#include <vector>

// Sleeps of a code view's completion requests that end only when the test lets time pass.
class FakeCodeViewClock : public QObject {
    Q_OBJECT
public:
    std::vector<int> sleeps;
    CodeViewCompletion::Clock clock()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sleeps.push_back(int(duration.count()));
            co_await qCoro(this, &FakeCodeViewClock::advanced);
        };
    }
    // Ends every sleep that is running.
    void advance() { emit advanced(); }
signals:
    void advanced();
};
