#include "model/AppViewModel.h"
#include "platform/UserDefaults.h"

#include "support/SignalCounter.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppViewModelTest, ReadsAndWritesTheSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));

    for (double stored : {0.0, -20.0}) {
        defaults.set(AppViewModel::widthKey, stored);
        EXPECT_EQ(AppViewModel(&defaults).rightSidebarWidth(), 350.0) << stored;
    }
    defaults.remove(AppViewModel::widthKey);
    AppViewModel model(&defaults);
    EXPECT_FALSE(model.isRightSidebarVisible());
    EXPECT_EQ(model.rightSidebarWidth(), 350.0);

    SignalCounter visible(&model, &AppViewModel::rightSidebarVisibleChanged);
    SignalCounter width(&model, &AppViewModel::rightSidebarWidthChanged);
    SignalCounter written(&defaults, &UserDefaults::changed);
    model.setRightSidebarVisible(false);
    EXPECT_EQ(visible.count(), 0);
    EXPECT_EQ(written.count(), 1) << "an unchanged value is still written";
    model.setRightSidebarVisible(true);
    model.setRightSidebarWidth(420.5);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(width.count(), 1);

    defaults.reload();
    AppViewModel next(&defaults);
    EXPECT_TRUE(next.isRightSidebarVisible());
    EXPECT_EQ(next.rightSidebarWidth(), 420.5);
}
