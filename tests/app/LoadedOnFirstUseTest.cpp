#include "platform/SecretServiceLibrary.h"
#include "services/formatters/ScriptEngine.h"
#include "support/ChartFixture.h"
#include "support/LoadedLibraries.h"
#include "ui/charts/ChartViewLibrary.h"
#include "ui/charts/qtcharts/ChartViews.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace {

using chart_fixture::point;

// SpiderMonkey, Qt Charts (with the OpenGL libraries it links), libsecret (with GIO, GObject and
// GLib) and libcrypto are not linked into the program, nor our own libraries around the first two: the first formatter
// run, the first chart shown and the first secret open them.
TEST(LoadedOnFirstUse, SpiderMonkeyQtChartsAndLibsecretAreOpenedByTheirFirstUseOnly)
{
    const std::vector<std::string> linked = linkedLibraries();
    ASSERT_FALSE(linked.empty());
    for (const std::string &library : linked)
        for (const char *lazy : {"libmozjs", "libQt6Charts", "libQt6OpenGL", "libtavo_", "libsecret", "libgio", "libgobject",
                                  "libglib", "libcrypto"})
            EXPECT_NE(library.rfind(lazy, 0), 0u) << library;

    ScriptEngine engine;
    EXPECT_EQ(engine.evaluate(engine.createGlobal(), QStringLiteral("[1, [2, 3]].flat().join('-')")),
              QStringLiteral("1-2-3"));
    EXPECT_TRUE(isMapped("libtavo_spidermonkey"));
    EXPECT_TRUE(isMapped("libmozjs"));

    // Opened with every name bound, so the program functions the chart views call are all there.
    ASSERT_EQ(loadChartViewLibrary(), std::nullopt);
    EXPECT_TRUE(isMapped("libQt6Charts"));
    const std::unique_ptr<QWidget> view(tavo_chart_view_new(ChartKind::pie, ChartType::pie));
    ASSERT_NE(view, nullptr);
    const QList<ChartDataPoint> points{point(QStringLiteral("a"), 2), point(QStringLiteral("b"), -1)};
    tavo_chart_view_set_points(view.get(), ChartKind::pie, ChartType::pie, &points);
    EXPECT_EQ(tavo_chart_view_left_out_slices(view.get()), 1);

    EXPECT_EQ(loadSecretServiceLibrary(), std::nullopt);
    EXPECT_TRUE(isMapped("libsecret-1.so"));
    EXPECT_TRUE(isMapped("libgio-2.0.so"));
    EXPECT_TRUE(isMapped("libglib-2.0.so"));
}

} // namespace
