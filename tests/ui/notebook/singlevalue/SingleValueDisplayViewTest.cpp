/*
 * Tests the view that draws one figure with its caption, spinner and error, directly on a view
 * model with a fake host behind it and no notebook. The fixture configures a block whose scripted
 * query answers 1234567, shown as 1.2M. The tests then move the model with reload(),
 * loadSingleValue() or setLabel(), or type into the caption, and watch which parts show. A shown
 * view follows the model through the event loop, a hidden one catches up when it is shown.
 */
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"

#include "services/notebook/FakeBlockHost.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Sends the key straight to the widget, so no window needs the keyboard focus. A line edit inserts
// the event's text, which is why typing works with key 0, while Backspace is recognised by its key
// and needs no text.
void press(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

class SingleValueDisplayViewTest : public ::testing::Test {
protected:
    // The order matters: control() needs the connection, and the view model is built last, on a
    // block that already has its configuration and a host that already has its answer.
    SingleValueDisplayViewTest() : block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0)
    {
        connection = host.addConnection(DatabaseType::postgres, "warehouse", QStringLiteral("shop"));
        QueryResult figure({QueryColumnInfo{"metric_value", "float8", std::nullopt, 0}});
        figure.appendRow({{"metric_value", QueryRowInfo(DatabaseValue::makeDouble(1234567), "float8")}});
        control()->rawResults = {figure};
        SingleValueBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.databaseType = "postgres";
        config.databaseName = "shop";
        config.tableName = "orders";
        config.column = QStringLiteral("total");
        config.aggregation = AggregationFunction::sum;
        block.setSingleValueConfig(config);
        model = std::make_unique<SingleValueBlockViewModel>(&block, &host);
    }
    // Looks the script up by connection and database. "shop" is the database named in the
    // configuration, so results and errors set here meet the query the model sends.
    std::shared_ptr<FakeDriverControl> control() { return host.control(connection->keychainId(), "shop"); }

    // Members are destroyed from the last to the first, so the view model goes before the block
    // and the host it points to.
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
    NotebookBlock block;
    std::unique_ptr<SingleValueBlockViewModel> model;
};

TEST_F(SingleValueDisplayViewTest, ShowsOnlyWhatTheStateCallsFor)
{
    SingleValueDisplayView view(model.get(), std::nullopt, true);
    view.resize(320, 200);
    view.show();
    EXPECT_TRUE(view.valueLabel()->isHidden()) << "no value and no error: nothing shows";
    EXPECT_TRUE(view.errorLabel()->isHidden());
    EXPECT_FALSE(view.isSpinnerShown());

    awaitTask(model->reload());
    ASSERT_TRUE(waitUntil([&] { return !view.valueLabel()->isHidden(); }));
    EXPECT_EQ(view.valueLabel()->text(), "1.2M");
    EXPECT_FALSE(view.labelField()->isHidden());
    EXPECT_EQ(view.labelField()->placeholderText(), "Add label");

    // Holds the next read until release(), which keeps the model computing long enough for the
    // spinner to be seen.
    control()->holdReadOnly = true;
    bool done = false;
    // Model and flag are passed as parameters because a coroutine keeps its parameters in its own
    // frame, whereas captures would live in the lambda object.
    const auto compute = [](SingleValueBlockViewModel *m, bool *finished) -> QCoro::Task<void> {
        co_await m->loadSingleValue();
        *finished = true;
    };
    auto running = compute(model.get(), &done);
    ASSERT_TRUE(waitUntil([&] { return view.isSpinnerShown(); }));
    EXPECT_TRUE(view.valueLabel()->isHidden()) << "while computing only the spinner shows";
    EXPECT_TRUE(view.labelField()->isHidden());
    // Set while the query is still held, so the read that is already under way ends with this
    // error after release().
    control()->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "relation \"orders\" does not exist");
    control()->release();
    // Waits for both, since the end of the load and the view's update need not fall in the same
    // turn.
    ASSERT_TRUE(waitUntil([&] { return done && !view.errorLabel()->isHidden(); }));
    EXPECT_FALSE(view.isSpinnerShown());
    EXPECT_EQ(view.errorLabel()->text(), "relation \"orders\" does not exist");
    EXPECT_TRUE(view.valueLabel()->isHidden()) << "an error hides the value and the caption";
    EXPECT_TRUE(view.labelField()->isHidden());
}

TEST_F(SingleValueDisplayViewTest, TheCaptionStoresEveryKeystrokeAndFallsBackToTheTitle)
{
    awaitTask(model->reload());
    SingleValueDisplayView editable(model.get(), std::nullopt, true);
    // A second view on the same model, with a title to fall back on and no editing. It shows that
    // typing in one view reaches the other.
    SingleValueDisplayView card(model.get(), QStringLiteral("Revenue card"), false);
    editable.show();
    card.show();
    for (const QChar c : QStringLiteral("Net"))
        press(editable.labelField(), 0, QString(c));
    EXPECT_EQ(block.singleValueConfig()->label, QStringLiteral("Net"));
    // Three letters, three saves. The fixture set the configuration on the block directly, so
    // nothing was counted before the typing.
    EXPECT_EQ(host.blockSaves, 3) << "every keystroke is stored";
    EXPECT_EQ(editable.labelField()->cursorPosition(), 3);
    ASSERT_TRUE(waitUntil([&] { return card.labelField()->text() == "Net"; }));
    editable.labelField()->selectAll();
    press(editable.labelField(), Qt::Key_Backspace);
    // An emptied caption is stored as no label and not as an empty string, and that is what lets
    // the card return to its title. The editable view has no title and stays empty.
    EXPECT_FALSE(block.singleValueConfig()->label);
    ASSERT_TRUE(waitUntil([&] { return card.labelField()->text() == "Revenue card"; }));
    EXPECT_EQ(editable.labelField()->text(), "");
    EXPECT_TRUE(card.labelField()->isReadOnly());
    EXPECT_EQ(card.labelField()->focusPolicy(), Qt::NoFocus);
}

TEST_F(SingleValueDisplayViewTest, AHiddenViewCatchesUpWhenShownAgain)
{
    SingleValueDisplayView view(model.get(), std::nullopt, true);
    view.show();
    view.hide();
    awaitTask(model->reload());
    QApplication::processEvents();
    EXPECT_TRUE(view.valueLabel()->isHidden()) << "hidden, the view does not follow";
    view.show();
    // No events are processed after show(), so showing the view must itself bring it up to date.
    EXPECT_FALSE(view.valueLabel()->isHidden());
    EXPECT_EQ(view.valueLabel()->text(), "1.2M");
}

TEST_F(SingleValueDisplayViewTest, RendersInLightAndDark)
{
    awaitTask(model->reload());
    model->setLabel("Revenue");
    NotificationCenter notifications;
    for (bool dark : {false, true}) {
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        SingleValueDisplayView view(model.get(), std::nullopt, true);
        view.resize(320, 200);
        view.setAutoFillBackground(true);
        view.show();
        QApplication::processEvents();
        const QImage image = view.grab().toImage();
        EXPECT_TRUE(image.save(renderFolder() + (dark ? "/single-value-dark.png" : "/single-value-light.png")));
        // Judged by the palette and not by pixels: lightness runs from 0 to 255, so above 128
        // means light text, which is wanted in the dark appearance alone.
        const QColor text = view.valueLabel()->palette().color(QPalette::WindowText);
        EXPECT_EQ(text.lightness() > 128, dark) << "the figure reads on its background";
    }
}

} // namespace
