/*
 * Checks the text a query block's toolbar reports about a run, and how the block and its collapse
 * button look in their states. The wording rules are first tried as a plain function over a table,
 * then through a QueryBlockController on a scripted connection: a test sets rawResults or
 * rawQueryError, awaits refresh() or run(), calls applyState() and reads the status back from the
 * collapse button. Tests that change the process-wide default QLocale keep the old one and put it
 * back as their last statement. The render tests compare grabbed pictures, so the appearance is
 * set before the widgets are built.
 */
#include "ui/notebook/query/QueryBlockController.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "platform/NotificationCenter.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"
#include "ui/grid/TableListViewController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/query/QueryStateViews.h"
#include "ui/notebook/query/QueryToolbarButtons.h"
#include "ui/notebook/query/QueryToolbarView.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// One combination of inputs to statusText(), with the text wanted under each locale. Time and row
// count are optional because their absence is a case of its own: without a time a good run gives
// an empty status and a failed one plain "Failed", and a time without rows gives "Executed in".
struct StatusCase {
    const char *name;
    bool connecting;
    std::optional<QString> connectionError;
    bool failed;
    std::optional<double> seconds;
    std::optional<qint64> rows;
    QString english;
    QString german;
};

TEST(QueryToolbarStatus, ReadsTheFirstRuleThatHoldsInTheCurrentLocale)
{
    // The upper rows also carry values that lower rules would use, which pins down the priority.
    // "connecting" has an error, 0.2 s and 3 rows too, and passes only if connecting wins;
    // "connection error" also sets failed, and passes only if the connection's own message comes
    // first.
    const StatusCase cases[] = {
        {"connecting", true, QString("refused"), false, 0.2, 3, "Connecting...", "Connecting..."},
        {"connection error", false, QString("Unsupported database type"), true, 0.2, 3, "Unsupported database type",
         "Unsupported database type"},
        {"no time", false, std::nullopt, false, std::nullopt, 3, "", ""},
        {"zero time", false, std::nullopt, false, 0.0, 3, "", ""},
        {"rows", false, std::nullopt, false, 0.0123, 2, "2 rows returned in 12ms", "2 rows returned in 12ms"},
        {"one row still plural", false, std::nullopt, false, 0.004, 1, "1 rows returned in 4ms", "1 rows returned in 4ms"},
        {"grouped", false, std::nullopt, false, 0.0574, 1234, "1,234 rows returned in 57ms", "1.234 rows returned in 57ms"},
        {"long run", false, std::nullopt, false, 2.5, std::nullopt, "Executed in 2,500ms", "Executed in 2.500ms"},
        {"no result", false, std::nullopt, false, 0.5, std::nullopt, "Executed in 500ms", "Executed in 500ms"},
        {"failed on the server", false, std::nullopt, true, 1.25, std::nullopt, "Failed after 1,250ms", "Failed after 1.250ms"},
        {"refused before it ran", false, std::nullopt, true, std::nullopt, std::nullopt, "Failed", "Failed"},
    };
    // The wording is the same in both locales and just the grouping differs: 2.5 s is 2,500ms in
    // one and 2.500ms in the other. Fractions of a millisecond are dropped from the text, so
    // 0.0123 s reads 12ms and 0.0574 s reads 57ms.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const StatusCase &c : cases) {
        EXPECT_EQ(QueryToolbarView::statusText(c.connecting, c.connectionError, c.failed, c.seconds, c.rows, english), c.english) << c.name;
        EXPECT_EQ(QueryToolbarView::statusText(c.connecting, c.connectionError, c.failed, c.seconds, c.rows, german), c.german) << c.name;
    }
}

// The toolbar of a block that ran, under the default locale of the moment.
TEST(QueryToolbarStatus, TheToolbarShowsARunsRowsInTheDefaultLocale)
{
    // A default-constructed QLocale takes the default in force at that moment, so this has to come
    // before the first setDefault() for the restore at the end to work.
    const QLocale before;
    ScriptedNotebook notebook;
    auto connection = notebook.addConnection("warehouse", DatabaseType::postgres);
    QueryResult many({QueryColumnInfo{"n", "int8", std::nullopt, 0}});
    // 1,234 rows are enough to need a grouping separator; with fewer than a thousand both locales
    // would print the same count and the loop below would prove nothing.
    for (int i = 0; i < 1234; ++i)
        many.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(i), "int8")}});
    many.totalCount = many.rowCount();
    notebook.control("warehouse")->rawResults = {many};
    auto config = ScriptedNotebook::configOn(*connection, "SELECT n FROM t", "out");
    // Kept above the 1,234 scripted rows, so that the limit plays no part in the count the status
    // shows.
    config.rowLimit = 5000;
    notebook.storeQueryBlock(config);
    notebook.open();
    QueryBlockController block(notebook.at(0), &notebook.controller->document(), &notebook.controller->blockModels(),
                               notebook.app.environment);
    awaitTask(block.viewModel()->refresh());
    // Without a time the status would be empty, and the text checks below would fail for a reason
    // that has nothing to do with the locale.
    ASSERT_TRUE(block.viewModel()->executionTime());
    for (const auto &[locale, rows] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "1,234"},
                                       std::pair{QLocale(QLocale::German, QLocale::Germany), "1.234"}}) {
        // The query is not run again: applyState() words the same finished run anew under the new
        // default. The milliseconds are not fixed by the test, so just the text on either side of
        // them is compared.
        QLocale::setDefault(locale);
        block.toolbar()->applyState();
        const QString status = block.toolbar()->collapseButton()->status();
        EXPECT_TRUE(status.startsWith(QString(rows) + " rows returned in ")) << status.toStdString();
        EXPECT_TRUE(status.endsWith("ms")) << status.toStdString();
    }
    QLocale::setDefault(before);
}

// After a run that returned rows, a failed run's status says it failed, not the rows before it:
// one the server refused took its time, one refused before it ran took none.
TEST(QueryToolbarStatus, AFailedRunAfterAGoodOneSaysItFailed)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScriptedNotebook notebook;
    auto connection = notebook.addConnection("warehouse", DatabaseType::postgres);
    QueryResult eight({QueryColumnInfo{"n", "int8", std::nullopt, 0}});
    for (int i = 0; i < 8; ++i)
        eight.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(i), "int8")}});
    eight.totalCount = eight.rowCount();
    notebook.control("warehouse")->rawResults = {eight};
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*connection, "SELECT n FROM t", "out"));
    notebook.open();
    QueryBlockController block(notebook.at(0), &notebook.controller->document(), &notebook.controller->blockModels(),
                               notebook.app.environment);
    QueryBlockViewModel &viewModel = *block.viewModel();
    awaitTask(viewModel.refresh());
    // Applies the state on each call, so that the text read belongs to the run just awaited and
    // does not depend on when the toolbar would refresh by itself.
    const auto status = [&] {
        block.toolbar()->applyState();
        return block.toolbar()->collapseButton()->status();
    };
    ASSERT_TRUE(status().startsWith("8 rows returned in ")) << status().toStdString();

    // The eight scripted rows stay in place; the error alone makes the next run fail. That run
    // reaches the connection, so a time is expected in its status.
    notebook.control("warehouse")->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "relation \"t\" does not exist");
    awaitTask(viewModel.run());
    ASSERT_TRUE(viewModel.queryError());
    EXPECT_TRUE(status().startsWith("Failed after ")) << status().toStdString();
    EXPECT_TRUE(status().endsWith("ms")) << status().toStdString();

    // The scripted error is still set, so queryError() alone would not tell which refusal took
    // place. The exact text does: plain "Failed", with no time left over from the run before.
    viewModel.setQueryText("DELETE FROM t");
    awaitTask(viewModel.run());
    ASSERT_TRUE(viewModel.queryError());
    EXPECT_EQ(status(), "Failed");
    QLocale::setDefault(before);
}

// A query block in each state it shows, in light and dark, left for a person to look at.
TEST(QueryBlockRender, StatesInLightAndDark)
{
    const QString folder = renderFolder();
    for (const bool dark : {false, true}) {
        // Declared ahead of the service that is built with it. Locals go in reverse order, so the
        // centre outlives the service in each pass.
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);

        ScriptedNotebook notebook;
        auto connection = notebook.addConnection("warehouse", DatabaseType::postgres);
        QueryResult rows({QueryColumnInfo{"region", "text", std::nullopt, 0}, QueryColumnInfo{"total", "int8", std::nullopt, 1}});
        for (const auto &[region, total] : {std::pair{"north", 120}, std::pair{"south", 85}, std::pair{"east", 42}})
            rows.appendRow({{"region", QueryRowInfo(DatabaseValue::makeString(region), "text")},
                            {"total", QueryRowInfo(DatabaseValue::makeInt(total), "int8")}});
        rows.totalCount = rows.rowCount();
        notebook.control("warehouse")->rawResults = {rows};
        // Four blocks with the same query, one for each state to be drawn. The states come from
        // what is done to the blocks later, not from what is stored.
        for (int i = 0; i < 4; ++i)
            notebook.storeQueryBlock(ScriptedNotebook::configOn(*connection, "SELECT region, total\nFROM sales", "sales"), 260);
        notebook.open();

        // Comes after the notebook on purpose. The layout makes the blocks children of the page,
        // so they are deleted with it while the document and the models they point to still exist.
        QWidget page;
        page.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&page);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(16);
        std::vector<QueryBlockController *> blocks;
        for (int i = 0; i < 4; ++i) {
            auto *block = new QueryBlockController(notebook.at(i), &notebook.controller->document(),
                                                   &notebook.controller->blockModels(), notebook.app.environment);
            block->setFixedSize(460, 260);
            // Fills two rows of two: block 1 lands in row 0, column 1, and block 2 in row 1,
            // column 0.
            grid->addWidget(block, i / 2, i % 2);
            blocks.push_back(block);
        }
        page.show();
        // Collapsed; expanded with the hint; expanded with rows; expanded with an error.
        for (int i = 1; i < 4; ++i)
            blocks[i]->toggleResultsCollapsed();
        // The order of these steps matters. Block 2 runs before the error is scripted and gets
        // rows, block 3 runs after it and fails; with the error set first, both would show the
        // error.
        awaitTask(blocks[2]->viewModel()->refresh());
        notebook.control("warehouse")->rawQueryError =
            DatabaseError(DatabaseError::Code::operationFailed,
                          "relation \"sales\" does not exist, and this message is long enough that it has to wrap "
                          "over more than one line inside the block");
        awaitTask(blocks[3]->viewModel()->refresh());
        ASSERT_TRUE(waitUntil([&] { return blocks[2]->resultsGrid()->isVisible() && blocks[3]->errorState()->isVisible(); }));
        SyntheticInput::wait(50);
        const QImage image = page.grab().toImage();
        // A blank or nearly flat picture has few colours, so a count above 40 shows that the
        // blocks were really drawn.
        EXPECT_GT(renderedColourCount(image), 40) << dark;
        // Pixel (4, 4) lies in the 16-pixel margin, so it is the page's own background and not
        // part of a block.
        EXPECT_EQ(qGray(image.pixel(4, 4)) < 110, dark) << "the page follows the appearance";
        // The long error wraps inside the block; the icon stays at the top.
        QLabel *message = blocks[3]->errorState()->messageLabel();
        EXPECT_LE(message->geometry().right(), blocks[3]->errorState()->width());
        // A single line would be about one font height tall. With a height of 16 the label must
        // exceed 24, which takes a second line.
        EXPECT_GT(message->height(), message->fontMetrics().height() * 1.5);
        EXPECT_LE(blocks[3]->errorState()->icon()->y(), message->y());
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/query-block-dark.png") : QStringLiteral("/query-block-light.png"))));
    }
}

TEST(QueryBlockRender, TheCollapseControlTurnsWithTheStateAndLightsUnderThePointer)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    QueryCollapseButton button;
    button.setStatus("2 rows returned in 12ms");
    // Sized once, after the text is set, so that all three pictures have the same dimensions.
    // Images of different sizes compare as unequal, which would hide whether the drawing changed.
    button.resize(button.sizeHint());
    button.show();
    const QImage collapsed = button.grab().toImage();
    button.setCollapsed(false);
    const QImage expanded = button.grab().toImage();
    EXPECT_NE(collapsed, expanded) << "the chevron turns";
    // Sent straight to the button, so the test does not depend on where the real pointer is. The
    // hovered picture is compared with the expanded one, leaving the pointer as the one
    // difference.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    const QImage hovered = button.grab().toImage();
    EXPECT_NE(hovered, expanded) << "the plate and the primary colour show under the pointer";
    EXPECT_EQ(button.accessibleName(), "Collapse results");
}

} // namespace
