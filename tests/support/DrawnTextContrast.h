#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

// Contrast of text as a picture shows it, measured as the journeys measure the screen: the ground
// is the commonest colour in the area; the text is the colour farthest from it that, with the
// pixels farther still, covers enough of the area to be strokes and not one glyph's smoothing.
struct DrawnTextContrast {
    double ratio = 1;
    QColor ground;
    QColor text;
};

// WCAG's contrast ratio of two opaque colours.
inline double contrastRatio(const QColor &first, const QColor &second)
{
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

inline DrawnTextContrast drawnTextContrast(const QImage &picture, const QRect &area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.isEmpty())
        return {};
    QRgb ground = counts.constBegin().key();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    std::vector<std::pair<double, QRgb>> byDistance;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.key() != ground)
            byDistance.emplace_back(contrastRatio(QColor(it.key()), QColor(ground)), it.key());
    std::sort(byDistance.begin(), byDistance.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const int floor = std::max(4, int(inside.width() * inside.height() / 2000));
    int reached = 0;
    for (const auto &[ratio, colour] : byDistance) {
        reached += counts.value(colour);
        if (reached >= floor)
            return {ratio, QColor(ground), QColor(colour)};
    }
    return {1, QColor(ground), QColor(ground)};
}
