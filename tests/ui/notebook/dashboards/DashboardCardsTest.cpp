/*
 * Checks dashboard cards of each kind: their title, chrome, frame, height steps and the content
 * they show. DashboardFixture builds a dashboard from a layout string, passing blocks through a
 * setup function where a test gives one, and show() brings up the cards. Events are sent straight
 * to the widgets, and anything that follows later is read after settle() or waitUntil(). Query
 * cards have their own fixture with a PostgreSQL server, while the text content tests configure a
 * card directly, without a dashboard.
 */
#include "ui/notebook/dashboards/DashboardFixture.h"

#include "model/Connection.h"
#include "model/notebook/QueryBlockConfig.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"
#include "ui/charts/ChartPreviewView.h"
#include "ui/notebook/dashboards/DashboardChartItem.h"
#include "ui/notebook/dashboards/DashboardQueryItem.h"
#include "ui/notebook/dashboards/DashboardSingleValueItem.h"
#include "ui/notebook/dashboards/DashboardTextItem.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/TableListViewController.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/kit/PassthroughScrollView.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// One block of each kind, "C" chart, "T" text, "S" single value, "Q" query, untitled unless a
// title follows the letter ("CSales").
void kindByTitle(NotebookBlock &block)
{
    // The title must not be empty, as its first letter picks the kind. That letter is then cut
    // off, so this may run only once per block: "CSales" becomes a chart titled "Sales", and "Q" a
    // query with an empty title.
    const QString title = block.title();
    static const QHash<QChar, NotebookBlockKind> kinds{{u'C', NotebookBlockKind::chart},
                                                        {u'T', NotebookBlockKind::text},
                                                        {u'S', NotebookBlockKind::singleValue},
                                                        {u'Q', NotebookBlockKind::query}};
    block.setBlockType(kinds.value(title.front()));
    block.setTitle(title.mid(1));
}

// Gives the first card of the kind in the grid's order, or null when there is none.
DashboardBaseItem *cardOfKind(const DashboardFixture &dashboard, NotebookBlockKind kind)
{
    for (DashboardBaseItem *card : dashboard.grid->cards())
        if (card->currentBlock()->blockType() == kind)
            return card;
    return nullptr;
}

TEST(DashboardCards, TitleRunButtonAndPublishedChromeByKind)
{
    // The title is the text the card should display, so blocks with an empty title expect the
    // "Untitled" wording. framedAtRest tells whether the border shows without the pointer over the
    // card.
    struct Case {
        NotebookBlockKind kind;
        QString title;
        bool runButton;
        bool framedAtRest;
    } cases[] = {
        {NotebookBlockKind::query, "Untitled Query", true, true},
        {NotebookBlockKind::singleValue, "Untitled Single Value", true, true},
        {NotebookBlockKind::chart, "Sales", true, false},
        {NotebookBlockKind::text, "  ", false, false},
    };
    for (bool published : {false, true}) {
        DashboardFixture dashboard("Q|S|CSales|T", NotebookBlockKind::text, [](NotebookBlock &block) {
            kindByTitle(block);
            // Spaces alone are a title, shown as they are.
            if (block.blockType() == NotebookBlockKind::text)
                block.setTitle(QStringLiteral("  "));
        });
        // The mode is set before show(), so the cards are checked as they first appear in it, not
        // after a switch.
        dashboard.data->tabState().setViewingPublished(published);
        dashboard.show();
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.title.toStdString() << (published ? " published" : " editable"));
            DashboardBaseItem *card = cardOfKind(dashboard, c.kind);
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->titleLabel()->text(), c.title);
            // isVisibleTo(card) also counts hidden parents between the two, so hiding the action
            // bar is enough to hide its run button.
            EXPECT_EQ(card->actionBar()->runButton()->isVisibleTo(card), c.runButton && !published);
            EXPECT_EQ(card->actionBar()->menuButton(), nullptr);
            EXPECT_FALSE(card->actionBar()->configButton()->isVisibleTo(card));
            EXPECT_EQ(card->actionBar()->dashboardButton()->accessibleName(), "Hide from Dashboard");
            for (QWidget *chrome : {static_cast<QWidget *>(card->dragHandle()), static_cast<QWidget *>(card->actionBar()),
                                    static_cast<QWidget *>(card->resizeHandle()),
                                    static_cast<QWidget *>(card->widthResizeHandle())})
                EXPECT_EQ(chrome->isVisibleTo(card), !published);
            // Below the title row, reaching the card's right and bottom edges once the strips are gone.
            const int strip = published ? 0 : DashboardBaseItem::stripThickness;
            // The title row takes the top 30. The two strips take their thickness off the right
            // and bottom edges only while the card is editable, so a published card of 500 by 300
            // has a container of 500 by 270.
            EXPECT_EQ(card->blockContainer()->geometry(),
                      QRect(0, 30, card->width() - strip, card->height() - 30 - strip));
            EXPECT_EQ(card->isBorderShown(), c.framedAtRest);
            // Hover is simulated by sending the event, as no real pointer moves. The border
            // appears in both modes, but the chrome stays at 0 on a published card.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(card, &enter);
            EXPECT_TRUE(card->isBorderShown()) << "hovered";
            EXPECT_EQ(card->chromeOpacity(), published ? 0 : 1);
        }
    }
}

// chromeOpacity() is the value the chrome is heading for and changes at once; the graphics effect
// holds the value reached so far. That is why the effect is waited for and chromeOpacity() is read
// directly.
TEST(DashboardCards, ChromeFadesWithTheHoverAndStaysWhileAStripIsDragged)
{
    DashboardFixture dashboard("C");
    dashboard.show();
    DashboardBaseItem *card = dashboard.grid->cardAt(0);
    // The widget must carry a QGraphicsOpacityEffect, as the cast does not check it.
    const auto opacityOf = [](QWidget *widget) {
        return static_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect())->opacity();
    };
    EXPECT_EQ(opacityOf(card->actionBar()), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(card, &enter);
    EXPECT_LT(opacityOf(card->actionBar()), 1) << "it fades in";
    EXPECT_TRUE(waitUntil([&] { return opacityOf(card->actionBar()) == 1 && opacityOf(card->widthResizeHandle()) == 1; }, 1000));

    // The press has to come before the leave event. With the drag running, the end of the hover
    // must not fade out the strip being held; once it is released nothing keeps the chrome, and
    // its target drops to 0.
    SyntheticInput::mousePress(card->resizeHandle(), Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isHovered());
    EXPECT_EQ(card->chromeOpacity(), 1) << "kept through the strip's drag";
    SyntheticInput::mouseRelease(card->resizeHandle(), Qt::LeftButton);
    EXPECT_EQ(card->chromeOpacity(), 0);
    EXPECT_TRUE(waitUntil([&] { return opacityOf(card->dragHandle()) == 0; }, 1000));
}

// A height step adds the movement to the stored height, never below the kind's minimum.
TEST(DashboardCards, AHeightStepStopsAtTheKindsMinimum)
{
    // The minimums show in the clamped cases: a chart stops at 280 (300 - 50 = 250), a query at
    // 200 (250 - 100 = 150), a single value at 120 (200 - 100 = 100) and text at 80 (100 - 50 =
    // 50). The other two steps stay above them and give the plain sum.
    struct Case {
        const char *layout;
        double height, dy, reported;
    } cases[] = {
        {"C", 300, -50, 280}, {"C", 300, 50, 350}, {"Q", 250, -100, 200},
        {"S", 200, -100, 120}, {"T", 100, -50, 80},  {"T", 100, 7, 107},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.height << " by " << c.dy);
        DashboardFixture dashboard(c.layout, NotebookBlockKind::text, [&](NotebookBlock &block) {
            kindByTitle(block);
            block.setBlockHeight(c.height);
        });
        dashboard.show();
        DashboardBaseItem *card = dashboard.grid->cardAt(0);
        // Empty until the card reports a height, so a drag that reports nothing fails the
        // comparison instead of matching a default number.
        std::optional<double> reported;
        card->onResize = [&](NotebookBlock &, double height) { reported = height; };
        BlockResizeHandle *strip = card->resizeHandle();
        const QPoint start = strip->rect().center();
        SyntheticInput::mousePress(strip, Qt::LeftButton, {}, start);
        SyntheticInput::mouseDrag(strip, QPointF(start) + QPointF(0, c.dy));
        // The release is given the starting point again, yet the height expected is the one from
        // the drag.
        SyntheticInput::mouseRelease(strip, Qt::LeftButton, {}, start);
        EXPECT_EQ(reported, c.reported);
    }
}

// Both colours are compared because the frame is not one colour at two strengths: it is black at
// 0.08 in the light appearance and white at 0.1 in the dark one.
TEST(DashboardCards, TheFrameTakesTheAppearancesColour)
{
    DashboardFixture dashboard("Q");
    dashboard.show();
    DashboardBaseItem *card = dashboard.grid->cardAt(0);
    const QColor light = card->borderColor();
    EXPECT_EQ(light, SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08));
    dashboard.appearance.setMode(AppearanceMode::dark);
    // Pending events are run first, so that the card has taken up the new appearance before its
    // colours are read.
    DashboardFixture::settle();
    EXPECT_EQ(card->borderColor(), SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.1));
    EXPECT_EQ(card->titleLabel()->palette().color(QPalette::WindowText), SystemColors::color(SystemColor::secondaryLabel, true));
}

// Query cards on the real PostgreSQL server: the states the block's runs go through.
class DashboardQueryCards : public ::testing::Test {
protected:
    // Each title stands for one outcome. "Slow" sleeps for 0.8 seconds so that the running state
    // can be observed, "Bad" names a table that does not exist, and "None" returns a column but no
    // rows. Other titles give an empty string, which leaves the block without a query.
    static QString statementFor(const QString &title)
    {
        if (title == "Slow")
            return "SELECT 3000000 AS n FROM pg_sleep(0.8)";
        if (title == "Bad")
            return "SELECT * FROM missing_table";
        if (title == "None")
            return "SELECT 1 AS n WHERE false";
        return {};
    }

    void SetUp() override
    {
        SQLEngines::startEngine(SQLEngines::Engine::postgres, engine);
        if (!engine)
            return;
        connection = std::make_shared<Connection>(DatabaseType::postgres, engine->connectionUrl(),
                                                  QStringLiteral("warehouse"), ConnectionColor::blue);
        // The block titled "Never" returns early and gets no query config, which is what keeps its
        // card in the state of never having run.
        const auto configure = [this](NotebookBlock &block) {
            const QString statement = statementFor(block.title());
            if (statement.isEmpty())
                return;
            QueryBlockConfig config;
            // The config refers to the connection by its keychain id, so the same connection must
            // also be handed to the fixture below.
            config.connectionKeychainId = connection->keychainId();
            config.connectionName = connection->name();
            config.databaseType = rawValue(DatabaseType::postgres);
            config.schemaName = engine->schema();
            config.queryText = statement;
            config.outputName = block.title();
            config.rowLimit = 500;
            block.setQueryConfig(config);
        };
        dashboard = std::make_unique<DashboardFixture>("Never|Slow|Bad|None", NotebookBlockKind::query, configure,
                                                       QSize(1040, 1400), QList{connection});
        // Showing the dashboard is what sets the queries going; the test itself starts none and
        // only waits for the states.
        dashboard->show();
    }
    // The cast holds because the fixture makes each block a query block.
    DashboardQueryItem *card(const QString &title) { return static_cast<DashboardQueryItem *>(dashboard->card(title)); }
    // Usable only once the card has a results grid, which a card that is still running does not
    // have.
    QTableView *tableOf(const QString &title) { return card(title)->resultsGrid()->coordinator()->tableView(); }

    // Members are destroyed in reverse order, so the dashboard and its cards go first, then the
    // connection, and the engine they query goes last.
    std::unique_ptr<SQLEngines::EngineUnderTest> engine;
    std::shared_ptr<Connection> connection;
    std::unique_ptr<DashboardFixture> dashboard;
};

TEST_F(DashboardQueryCards, NeverRunRunningResultErrorAndEmptyResult)
{
    using State = DashboardQueryItem::State;
    EXPECT_EQ(card("Never")->state(), State::empty);
    EXPECT_EQ(card("Never")->messageLabel()->text(), "No results yet");
    EXPECT_TRUE(card("Never")->messageLabel()->isVisibleTo(card("Never")));

    // This wait has to come early in the test: "Slow" is running for only a little over 0.8
    // seconds, and a later look could find it already finished.
    EXPECT_TRUE(waitUntil([&] { return card("Slow")->state() == State::running; }, 3000));
    EXPECT_EQ(card("Slow")->messageLabel()->text(), "Running query...");
    // The grid is made for a result, so while the first run is under way there is only the
    // message.
    EXPECT_EQ(card("Slow")->resultsGrid(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return card("Slow")->state() == State::result; }, 20000));
    EXPECT_FALSE(card("Slow")->messageLabel()->isVisibleTo(card("Slow")));
    // The cell text is plain digits, with no grouping or exponent in a number of this size.
    EXPECT_EQ(tableOf("Slow")->model()->index(0, 0).data().toString(), "3000000");
    EXPECT_TRUE(card("Slow")->resultsGrid()->coordinator()->isReadOnly());
    EXPECT_FALSE(card("Slow")->resultsGrid()->coordinator()->showPaddingRows());

    ASSERT_TRUE(waitUntil([&] { return card("Bad")->state() == State::error; }, 5000));
    // The server's own error text is shown, recognised here by the table name it mentions.
    EXPECT_TRUE(card("Bad")->messageLabel()->text().contains("missing_table"));
    EXPECT_EQ(card("Bad")->messageLabel()->palette().color(QPalette::WindowText),
              SystemColors::current(SystemColor::systemRed, card("Bad")));

    // A read without rows keeps its columns: the card shows the empty headers.
    ASSERT_TRUE(waitUntil([&] { return !dashboard->data->blockModels().queryViewModel(dashboard->block("None"))->isExecutingQuery()
                                       && dashboard->data->blockModels().queryViewModel(dashboard->block("None"))->queryResult(); },
                          5000));
    // The wait above watched the view model, not the card. Running the pending events lets the
    // card catch up before its state is read.
    DashboardFixture::settle();
    EXPECT_EQ(card("None")->state(), State::result);
    EXPECT_FALSE(card("None")->messageLabel()->isVisibleTo(card("None")));
    ASSERT_NE(card("None")->resultsGrid(), nullptr);
    EXPECT_EQ(tableOf("None")->model()->rowCount(), 0);
    // An assertion rather than an expectation, since the header read next needs column 0 to exist.
    ASSERT_EQ(tableOf("None")->model()->columnCount(), 1);
    EXPECT_EQ(tableOf("None")->model()->headerData(0, Qt::Horizontal).toString(), "n");

    // A reload configures the same card with the same block: the grid is updated in place.
    TableListViewController *grid = card("Slow")->resultsGrid();
    dashboard->data->tabState().setPublishPreviewing(true);
    DashboardFixture::settle();
    EXPECT_TRUE(card("Slow")->isPublished());
    EXPECT_EQ(card("Slow")->resultsGrid(), grid);
}

// The card is configured directly, so the notification centre is declared before it and outlives
// it.
TEST(DashboardCards, TextCardsShowStyledMarkdownWithInvisibleMarkers)
{
    NotificationCenter notifications;
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::text, 0);
    block.setTextContent(QStringLiteral("# Revenue\r\nplain **bold** text"));
    DashboardTextItem card(notifications);
    card.resize(400, 300);
    card.configure(block, false);
    QTextDocument *document = card.textView()->document();
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // position asked for. It reads formats stored in the document itself and would not see those
    // that a syntax highlighter puts in the layout.
    const auto formatAt = [&](int position) {
        QTextCursor cursor(document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    // The CRLF in the block's text has become a single line end, so the positions below count one
    // character for it.
    EXPECT_EQ(document->toPlainText(), "# Revenue\nplain **bold** text");
    EXPECT_EQ(formatAt(0).foreground().color().alpha(), 0) << "the heading's marker is invisible";
    // Transparent markers would still take up room, so they are also shrunk to one pixel.
    EXPECT_EQ(formatAt(0).font().pixelSize(), 1);
    EXPECT_EQ(formatAt(3).font().pixelSize(), 24);
    EXPECT_TRUE(formatAt(3).font().bold());
    // The first "p" is the start of "plain", as "# Revenue" has none. From there the opening
    // asterisks are at 6 and 7 and the "b" of "bold" at 8.
    const int plain = int(document->toPlainText().indexOf(u'p'));
    EXPECT_EQ(formatAt(plain).font().pixelSize(), 14);
    EXPECT_FALSE(formatAt(plain).font().bold());
    EXPECT_EQ(formatAt(plain + 6).foreground().color().alpha(), 0) << "bold's asterisks";
    EXPECT_TRUE(formatAt(plain + 8).font().bold());
    const QTextBlockFormat paragraph = document->findBlock(plain).blockFormat();
    // With this type the 6 is extra space added between lines, not the height of a line, so the
    // larger heading does not get squeezed.
    EXPECT_EQ(paragraph.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    EXPECT_EQ(paragraph.lineHeight(), 6);

    block.setTextContent(QString());
    // Configuring with an empty text has to clear the old one, not leave it in place.
    card.configure(block, false);
    EXPECT_TRUE(document->isEmpty());
}

// Editable, a long text scrolls in its card; published, it is clipped and the wheel goes on.
TEST(DashboardCards, APublishedTextCardNeverScrolls)
{
    for (bool published : {false, true}) {
        SCOPED_TRACE(published ? "published" : "editable");
        NotificationCenter notifications;
        NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::text, 0);
        QStringList lines;
        // Sixty lines are far taller than the card's 200, so there is something to scroll; the
        // assertion on the heights below makes sure of it.
        for (int line = 0; line < 60; ++line)
            lines << QStringLiteral("Line %1").arg(line);
        block.setTextContent(lines.join(u'\n'));
        DashboardTextItem card(notifications);
        card.resize(400, 200);
        card.configure(block, published);
        card.show();
        // The text's height is known only after layout, so pending events are run before it is
        // compared with the viewport.
        DashboardFixture::settle();
        EXPECT_EQ(card.scrollView()->isScrollingEnabled(), !published);
        ASSERT_GT(card.textView()->height(), card.scrollView()->viewport()->height()) << "the text is taller than the card";
        // An angle delta of -120 is one notch of an ordinary wheel, scrolling down. The event is
        // made anew for each mode, so its accepted flag is not carried over.
        QWheelEvent wheel(QPointF(50, 50), card.textView()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Where the pointer's wheel arrives: the widget under it.
        QWidget *under = card.childAt(card.blockContainer()->geometry().center());
        ASSERT_NE(under, nullptr);
        // QApplication passes a wheel event on to the parent while it is ignored. Left unaccepted
        // at the end, it is free to scroll whatever surrounds the card.
        QApplication::sendEvent(under, &wheel);
        EXPECT_EQ(card.scrollView()->verticalScrollBar()->value() > 0, !published);
        EXPECT_EQ(wheel.isAccepted(), !published) << "a published card hands the wheel on";
        // This matters for the editable card, which the wheel has just moved away from 0.
        card.configure(block, published);
        EXPECT_EQ(card.scrollView()->verticalScrollBar()->value(), 0) << "configured again: back at the top";
    }
}

// The caption starts from an empty title and so shows the "Untitled" wording, and it is read-only
// on a dashboard. After the title is set, the same figure must show the new one.
TEST(DashboardCards, ASingleValueCardsCaptionFallsBackToItsTitleAndKeepsItsFigure)
{
    DashboardFixture dashboard("S", NotebookBlockKind::text, kindByTitle);
    dashboard.show();
    auto *card = static_cast<DashboardSingleValueItem *>(dashboard.grid->cardAt(0));
    SingleValueDisplayView *figure = card->displayView();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->labelField()->text(), "Untitled Single Value");
    EXPECT_TRUE(figure->labelField()->isReadOnly());
    dashboard.data->document().blocks().front()->setTitle(QStringLiteral("Revenue"));
    // Switching to the publish preview configures the card again with the same block, so the
    // figure has to be updated in place. The pointer taken earlier is compared to prove it.
    dashboard.data->tabState().setPublishPreviewing(true);
    DashboardFixture::settle();
    EXPECT_EQ(card->displayView(), figure) << "one figure per block";
    EXPECT_EQ(figure->labelField()->text(), "Revenue");
}

// The preview belongs to a view model: configuring the card again with the same model keeps it,
// and another model replaces it.
TEST(DashboardCards, AChartCardShowsThePreviewOfItsViewModel)
{
    DashboardFixture dashboard("A|B", NotebookBlockKind::chart);
    dashboard.show();
    auto *card = static_cast<DashboardChartItem *>(dashboard.grid->cardAt(0));
    ChartPreviewView *preview = card->chartView();
    ASSERT_NE(preview, nullptr);
    // A preview outside the container would not follow the card's content area when the card is
    // resized.
    EXPECT_TRUE(card->blockContainer()->isAncestorOf(preview));
    dashboard.data->tabState().setPublishPreviewing(true);
    DashboardFixture::settle();
    EXPECT_EQ(card->chartView(), preview) << "the same model keeps its preview";

    // Watched rather than compared: a new preview may be made where the old one was.
    const QPointer<ChartPreviewView> previous(preview);
    const std::shared_ptr<NotebookBlock> other = dashboard.data->document().cachedDashboardBlocks().at(1);
    // Gives the first card the second block and its model by hand. No events run before the
    // checks, so the old preview has to be destroyed within configure(); a deferred deletion would
    // leave it alive here.
    card->configure(*other, dashboard.data->blockModels().chartViewModel(other), false);
    EXPECT_NE(card->chartView(), nullptr);
    EXPECT_TRUE(previous.isNull()) << "another model, another preview";
    EXPECT_TRUE(card->blockContainer()->isAncestorOf(card->chartView()));
}

} // namespace
