#include "app/WindowFrameRules.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

std::optional<int> WindowFrameRules::screenForFrame(const QRect &frame, const QList<QRect> &visibleFrames)
{
    std::optional<int> best;
    qint64 bestArea = 0;
    for (int i = 0; i < visibleFrames.size(); ++i) {
        const QRect overlap = visibleFrames[i].intersected(frame);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

QRect WindowFrameRules::fitFrameToScreen(const QRect &frame, const QList<QRect> &visibleFrames,
                                         std::optional<QRect> mainVisibleFrame)
{
    std::optional<QRect> screen;
    if (const auto index = screenForFrame(frame, visibleFrames))
        screen = visibleFrames[*index];
    else
        screen = mainVisibleFrame;
    const int raisedWidth = qMax(frame.width(), minimumWidth);
    const int raisedHeight = qMax(frame.height(), minimumHeight);
    if (!screen)
        return QRect(frame.topLeft(), QSize(raisedWidth, raisedHeight));
    const QRect v = *screen;
    const int width = qMin(v.width(), raisedWidth);
    const int height = qMin(v.height(), raisedHeight);
    const int x = qMin(v.x() + v.width() - width, qMax(frame.x(), v.x()));
    const int y = qMin(v.y() + v.height() - height, qMax(frame.y(), v.y()));
    return QRect(x, y, width, height);
}

QRect WindowFrameRules::defaultWindowFrame(std::optional<QRect> mainVisibleFrame)
{
    if (!mainVisibleFrame)
        return QRect(0, 0, defaultWidth, defaultHeight);
    const QRect v = *mainVisibleFrame;
    const int width = qMin(v.width(), defaultWidth);
    const int height = qMin(v.height(), defaultHeight);
    return QRect(v.x() + v.width() / 2 - width / 2, v.y() + v.height() / 2 - height / 2, width, height);
}

QSize WindowFrameRules::constrainedSize(const QSize &proposed)
{
    return QSize(qMax(proposed.width(), minimumWidth), qMax(proposed.height(), minimumHeight));
}

std::optional<QRect> WindowFrameRules::parseFrameString(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double w = match.captured(3).toDouble();
    const double h = match.captured(4).toDouble();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return QRect(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()), qRound(w), qRound(h));
}

QString WindowFrameRules::frameString(const QRect &frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QList<QRect> WindowFrameRules::screenVisibleFrames()
{
    QList<QRect> frames;
    for (QScreen *screen : QGuiApplication::screens())
        frames.append(screen->availableGeometry());
    return frames;
}

std::optional<QRect> WindowFrameRules::mainScreenVisibleFrame()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}
