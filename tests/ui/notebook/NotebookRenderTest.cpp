/*
 * Renders the notebook tab and two of its popovers in light and dark, saves each picture as a PNG
 * and checks a few colours in it. For every combination a new tab is built, both appearance
 * services are set before it is shown, and the scene is arranged afterwards. Pictures are taken
 * once the layout has settled. The colour checks are coarse, comparing lightness only, so they
 * catch a surface that ignores the appearance but not a slightly wrong shade.
 */
#include "ui/notebook/NotebookTabTestSupport.h"

#include "support/RenderFolder.h"

#include "ui/notebook/NotebookContentController.h"
#include "ui/notebook/NotebookHeaderView.h"
#include "ui/notebook/NotebookMainPaneController.h"
#include "ui/notebook/NotebookToolbar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <cmath>

namespace {

// The block count is used when the tab is built, while the arrange function runs on the tab once
// it is shown, so it can change only the live state.
struct NotebookScene {
    const char *name;
    int blocks;
    std::function<void(NotebookTab &)> arrange;
};

// Failures are recorded without stopping the test, so one picture that can't be written doesn't
// keep the others from being made.
void saveGrab(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(renderFolder() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

TEST(NotebookRender, TheTabInBothAppearances)
{
    // Preview and published both switch to the dashboard and differ only in the flag set after it.
    // The first scene has no blocks, which brings up the prompt in place of a document.
    const NotebookScene scenes[] = {
        {"empty-prompt", 0, [](NotebookTab &) {}},
        {"document", 2, [](NotebookTab &tab) {
             tab.data->document().updateDescription(QStringLiteral("Weekly revenue by region, refreshed every Monday."));
         }},
        {"preview", 2, [](NotebookTab &tab) {
             tab.data->tabState().setViewMode(NotebookViewMode::dashboard);
             tab.data->tabState().setPublishPreviewing(true);
         }},
        {"published", 2, [](NotebookTab &tab) {
             tab.data->tabState().setViewMode(NotebookViewMode::dashboard);
             tab.data->tabState().setViewingPublished(true);
         }},
        {"inspector", 1, [](NotebookTab &tab) { tab.data->tabState().setRightSidebarVisible(true); }},
    };
    for (const NotebookScene &scene : scenes) {
        // Five scenes in two shades give ten pictures, named like "notebook-preview-dark.png".
        for (bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << scene.name << (dark ? " dark" : " light"));
            NotebookTab tab(scene.blocks, false, {QStringLiteral("warehouse")});
            // The application's palette too, as the running application's appearance sets it.
            AppearanceService application(AppearanceService::Scope::application, tab.app.notifications);
            // Two services are set to the same mode: one with application scope and the tab's own.
            // Setting just one could mix light and dark in the same picture.
            application.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            tab.appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            tab.show();
            scene.arrange(tab);
            NotebookTab::settle();
            // Showing the sidebar can animate the split view, and a grab in the middle would catch
            // a passing width. The wait ends after 2000 ms at the latest and its result isn't
            // checked, so a picture is taken either way; settling again lets the final layout take
            // effect.
            waitUntil([&] { return !tab.tab->contentController()->innerSplitController()->isAnimating(); }, 2000);
            NotebookTab::settle();
            const QString name = QStringLiteral("notebook-%1-%2").arg(QLatin1String(scene.name), dark ? "dark" : "light");
            saveGrab(tab.frame.get(), name);
            // The card follows the appearance: white in light, a dark veil in dark.
            NotebookMainPaneController *pane = tab.tab->contentController()->mainPaneController();
            const QImage card = pane->mainContentView()->grab().toImage();
            // Samples the middle column 20 pixels above the bottom edge. Lightness runs from 0 to
            // 255, so 128 divides light from dark.
            const QColor middle = card.pixelColor(card.width() / 2, card.height() - 20);
            EXPECT_EQ(middle.lightness() > 128, !dark) << name.toStdString();
        }
    }
}

// The popovers follow the appearance: their background light or dark, their text set off from it.
TEST(NotebookRender, ThePopoversInBothAppearances)
{
    // Shared by both popovers. The caller passes the label it found, or null, and the null check
    // here reports a missing label; a failed assertion leaves only this lambda, so the test goes
    // on to its next step.
    const auto checkFollowsAppearance = [](QWidget *popover, QLabel *text, bool dark, const QString &name) {
        saveGrab(popover, name);
        const QImage image = popover->grab().toImage();
        // A point just inside the top left corner, away from the text, stands for the background.
        const QColor background = image.pixelColor(2, 2);
        EXPECT_EQ(background.lightness() > 128, !dark) << name.toStdString();
        ASSERT_NE(text, nullptr) << name.toStdString();
        // The ink is taken from the label's palette, not from the picture, where smoothed glyph
        // edges would blend it with the background.
        const QColor ink = text->palette().color(text->foregroundRole());
        // The absolute difference serves both shades: ink of 230 on 40 and ink of 30 on 250 both
        // pass, with 190 and 220.
        EXPECT_GT(std::abs(ink.lightness() - background.lightness()), 100) << name.toStdString();
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        NotebookTab tab(1);
        AppearanceService application(AppearanceService::Scope::application, tab.app.notifications);
        application.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        tab.appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        tab.show();
        NotebookMainPaneController *pane = tab.tab->contentController()->mainPaneController();
        StatusDropdownButton *status = pane->headerController()->statusButton();
        status->showPopover();
        NotebookTab::settle();
        ASSERT_NE(status->popover(), nullptr);
        const QString shade = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The label is recognised by showing the document's current status as its text. It stays
        // null if no label does.
        QLabel *currentStatus = nullptr;
        for (QLabel *label : status->popover()->findChildren<QLabel *>())
            if (label->text() == rawValue(tab.data->document().status()))
                currentStatus = label;
        checkFollowsAppearance(status->popover(), currentStatus, dark, QStringLiteral("notebook-status-popover-") + shade);
        // Closed only after the check, which still reads the label inside the popover.
        status->popover()->close();

        RefreshStatusButton *refresh = pane->toolbarController()->refreshStatusButton();
        refresh->showPopover();
        NotebookTab::settle();
        ASSERT_NE(refresh->popover(), nullptr);
        // Matched by its beginning, since the rest of the text depends on the refresh state.
        QLabel *title = nullptr;
        for (QLabel *label : refresh->popover()->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Data refreshed:")))
                title = label;
        checkFollowsAppearance(refresh->popover(), title, dark, QStringLiteral("notebook-refresh-popover-") + shade);
        refresh->popover()->close();
    }
}

} // namespace
