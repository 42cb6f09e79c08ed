/*
 * Draws line and column charts at 600 x 320 and compares the pixels, either with kept PNG files or
 * between two positions of the same chart. A case pairs a function that makes the view with one
 * that makes its points; picture() grabs the view from a temporary window and distance() boils two
 * images down to two numbers. The comparison with kept files fixes the locale and the appearance
 * before any view is made, since both can change what is drawn.
 */
#include "ui/charts/qtcharts/BarChartView.h"
#include "ui/charts/qtcharts/LineChartView.h"
#include "support/SourceTree.h"

#include "support/ChartFixture.h"
#include "support/RenderFolder.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using chart_fixture::point;

// Nine months of two series, as a small chart shows them.
QList<ChartDataPoint> months()
{
    QList<ChartDataPoint> points;
    const QStringList names{"January", "February", "March", "April", "May", "June", "July", "August", "September"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Revenue climbs from 1000 to 3000, cost repeats 400, 490, 580, 670 and change repeats
        // -150, -90, -30, so every month also has a value below zero.
        points.append(point(names.at(i), 1000 + 250 * double(i), "revenue"));
        points.append(point(names.at(i), 400 + 90 * double(i % 4), "cost"));
        points.append(point(names.at(i), -150 + 60 * double(i % 3), "change"));
    }
    return points;
}

// 120 categories of eight series: marks thinner than a pixel, lines crossing each other.
QList<ChartDataPoint> dense()
{
    QList<ChartDataPoint> points;
    // The remainder makes values jump without any randomness, so each run draws the same 960
    // points. Day 0 runs 0, 11, 22 up to 77 across the series; day 2 starts 74, 85, 96 and wraps
    // to 7, which makes the lines cross.
    for (int c = 0; c < 120; ++c)
        for (int s = 0; s < 8; ++s)
            points.append(point(QStringLiteral("day %1").arg(c), double((c * 37 + s * 11) % 100),
                                QStringLiteral("series %1").arg(s)));
    return points;
}

// The view at 600 x 320 in a window that leaves the margin around it.
QImage picture(QWidget &view, int margin = 0)
{
    QWidget host;
    host.setAutoFillBackground(true);
    host.setPalette(SystemColors::palette(AppearanceService::isDarkFor(&view)));
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(&view);
    // The margin is added on both sides so the view keeps its size: with 13 the window is 626 x
    // 346.
    host.resize(600 + 2 * margin, 320 + 2 * margin);
    host.show();
    // Handling one event can post others, such as layout and repaint requests, so several rounds
    // run before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The copy cuts the margin off again, so pictures taken with different margins line up.
    // distance() reads the pixels as 32-bit values and relies on this format.
    const QImage image =
        host.grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(QRect(margin, margin, 600, 320));
    // The layout made the window the view's parent, and the window deletes its children on return.
    // The caller owns the view, so it must be detached first or it would be deleted twice.
    view.setParent(nullptr);
    return image;
}

// How far two pictures of the same scene are apart: the share of pixels off by more than a faint
// edge's shade, and the mean difference per channel.
struct PictureDistance {
    // The defaults are the worst result; images of different sizes get them and so fail every
    // limit.
    double farShare = 1;
    double meanDifference = 255;
};

PictureDistance distance(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return {};
    qint64 far = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The largest of the three channel differences stands for the pixel, and alpha is left
            // out. For (10, 20, 30) against (10, 80, 25) the differences are 0, 60 and 5: 60 goes
            // into the sum, and as it is above 48 the pixel counts as far.
            const int difference = std::max({std::abs(qRed(left[x]) - qRed(right[x])),
                                             std::abs(qGreen(left[x]) - qGreen(right[x])),
                                             std::abs(qBlue(left[x]) - qBlue(right[x]))});
            sum += difference;
            far += difference > 48;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {double(far) / pixels, sum / pixels};
}

// Holds functions, not finished views, so each appearance and each position gets a fresh one.
struct PictureCase {
    const char *name;
    std::function<std::unique_ptr<CategoryChartView>()> make;
    std::function<QList<ChartDataPoint>()> points;
};

std::unique_ptr<CategoryChartView> columns(ChartType type)
{
    return std::make_unique<BarChartView>(type);
}

// Lines and columns draw the same picture of the same points as the pictures kept beside the
// test, in light and dark, whatever draws their marks.
TEST(ChartPictures, LinesAndColumnsDrawAsKept)
{
    // Kept so that later tests in the same process get their default locale back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English));
    // Declared before the service that is built on it, and therefore destroyed after it.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const PictureCase cases[] = {
        {"line", [] { return std::make_unique<LineChartView>(); }, months},
        {"line-dense", [] { return std::make_unique<LineChartView>(); }, dense},
        {"line-single", [] { return std::make_unique<LineChartView>(); },
         [] { return QList<ChartDataPoint>{point("a", 1), point("b", 3), point("c", 2)}; }},
        {"grouped", [] { return columns(ChartType::groupedColumn); }, months},
        {"grouped-dense", [] { return columns(ChartType::groupedColumn); }, dense},
        {"stacked", [] { return columns(ChartType::stackedColumn); }, months},
        {"percent", [] { return columns(ChartType::hundredPercentStackedColumn); }, months},
        {"column-single", [] { return columns(ChartType::groupedColumn); },
         [] { return QList<ChartDataPoint>{point("a", 1), point("b", 3), point("c", -2)}; }},
    };
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const PictureCase &c : cases) {
            const QString name = QStringLiteral("chart-kept-%1-%2").arg(QLatin1String(c.name), dark ? "dark" : "light");
            std::unique_ptr<CategoryChartView> view = c.make();
            view->setPoints(c.points());
            const QImage drawn = picture(*view);
            // Saved before the comparison, so there is a picture to look at even when no kept one
            // exists.
            drawn.save(renderFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
            const QImage kept(sourceTreePath(QStringLiteral("tests/fixtures/ui/charts/")) + name + QStringLiteral(".png"));
            if (kept.isNull()) {
                ADD_FAILURE() << "no kept picture " << qPrintable(name);
                continue;
            }
            const PictureDistance apart = distance(drawn, kept.convertToFormat(QImage::Format_ARGB32));
            // Of 192000 pixels, fewer than 192 may be far off. The mean catches the opposite case,
            // a slight shift over the whole picture in which no pixel passes 48.
            EXPECT_LT(apart.farShare, 0.001) << qPrintable(name);
            EXPECT_LT(apart.meanDifference, 0.5) << qPrintable(name);
            // The picture shows the chart, not a blank: many colours.
            EXPECT_GT(renderedColourCount(drawn), 20) << qPrintable(name);
        }
    }
    QLocale::setDefault(before);
}

// Dense lines and columns, drawn partly aside and laid over the rest, land where the view sits in
// its window.
TEST(ChartPictures, DenseMarksDrawAlikeWhereverTheViewSits)
{
    const PictureCase cases[] = {
        {"line", [] { return std::make_unique<LineChartView>(); }, dense},
        {"grouped", [] { return columns(ChartType::groupedColumn); }, dense},
        {"stacked", [] { return columns(ChartType::stackedColumn); }, dense},
    };
    for (const PictureCase &c : cases) {
        std::unique_ptr<CategoryChartView> atCorner = c.make(), inside = c.make();
        atCorner->setPoints(c.points());
        inside->setPoints(c.points());
        const QImage cornerPicture = picture(*atCorner);
        // Marks drawn aside and put back without the view's offset would land 13 pixels away here.
        // Both pictures are cut to the chart alone, so no pixel may be far off.
        const PictureDistance apart = distance(cornerPicture, picture(*inside, 13));
        EXPECT_EQ(apart.farShare, 0) << c.name;
        EXPECT_LT(apart.meanDifference, 0.01) << c.name;
        // Two blank pictures would agree as well, so the colours are counted too.
        EXPECT_GT(renderedColourCount(cornerPicture), 20) << c.name;
    }
}

} // namespace
