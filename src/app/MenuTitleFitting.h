#pragma once

#include <QString>

#include <functional>

// Fits a text to a width by cutting its middle: head + "…" + tail, shortened one character at the
// ellipsis at a time (the tail while the head is shorter, else the head) until it fits.
class MenuTitleFitting {
public:
    static QString fit(const QString &text, qreal width, const std::function<qreal(const QString &)> &measure);
};
