#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

class QObject;

// Sleeps for the duration, or until the owner is destroyed, whichever comes first: a coroutine
// waiting on behalf of an object is never left suspended after that object has gone. True when
// the time is up; false when the owner went first, and then the caller must not touch it (a
// widget owner is still half-built when its destroyed signal resumes the caller).
QCoro::Task<bool> sleepUnlessGone(QObject *owner, std::chrono::milliseconds duration);
