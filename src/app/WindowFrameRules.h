#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// Where a main window goes: restoring, fitting to a screen and the default frame.
class WindowFrameRules {
public:
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 600;
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 800;

    // Index of the screen whose visible frame shares the largest area with the frame; the earlier
    // screen wins a tie; none when no screen overlaps.
    static std::optional<int> screenForFrame(const QRect &frame, const QList<QRect> &visibleFrames);
    // Raises the frame to the minimum size and pulls it into the visible frame of its screen (else
    // the main screen); on a screen smaller than the minimum the screen's size wins.
    static QRect fitFrameToScreen(const QRect &frame, const QList<QRect> &visibleFrames,
                                  std::optional<QRect> mainVisibleFrame);
    // 1200 x 800 (or the visible frame when smaller), centred.
    static QRect defaultWindowFrame(std::optional<QRect> mainVisibleFrame);
    static QSize constrainedSize(const QSize &proposed);

    // "{{x, y}, {w, h}}"; none unless it describes a rectangle of positive size.
    static std::optional<QRect> parseFrameString(const QString &text);
    static QString frameString(const QRect &frame);

    // The current screens' visible frames and the primary one.
    static QList<QRect> screenVisibleFrames();
    static std::optional<QRect> mainScreenVisibleFrame();
};
