
/*
 * Drives one document card through edit, delete, cancel and typing steps and checks its pending
 * action, its editor or tree, its editor text and its buttons. A fixture builds the card over a
 * page with a single row, so row 0 is the card's document. The state test replays step lists from
 * a table on fresh cards, another covers a row that carries no document text, and the last renders
 * the card in both appearances and samples pixels of the pictures.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "model/DatabaseTab.h"
#include "services/documents/MongoDocumentText.h"
#include "ui/documents/DocumentEditView.h"
#include "ui/documents/DocumentRowView.h"
#include "ui/documents/HoverActionButtons.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const QString documentText = QStringLiteral(
    R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "Ada", "tags": ["a", "b"], "address": {"city": "London", "zip": 1}})");

// Returns a page with exactly one row, which is why the fixture can always ask for row 0.
std::shared_ptr<QueryResult> pageOf(const QString &text)
{
    auto page = std::make_shared<QueryResult>();
    page->appendRow(MongoDocumentText::savedRow(text));
    return page;
}

// Owns what the card is built on. Members are built in declaration order, so notifications and tab
// exist before the card receives them, and the card is destroyed first. Moving card above them
// would hand it objects that are not yet constructed.
struct CardFixture {
    explicit CardFixture(std::shared_ptr<QueryResult> page = pageOf(documentText))
        : tab(QStringLiteral("people"), DatabaseTab::TabType::browse),
          card(std::move(page), 0, nullptr, &tab, {}, notifications)
    {
        // The card's height depends on its width, so it is asked for at 520; the overhang adds
        // room for the buttons that reach below the card.
        card.resize(520, card.heightForWidth(520) + HoverActionButtons::bottomOverhang);
    }
    NotificationCenter notifications;
    DatabaseTab tab;
    DocumentRowView card;
};

enum class Step { edit, remove, cancel, typeText };
enum class Text { empty, document, typed };

} // namespace

// Marking the action that already waits withdraws it, while marking the other one replaces it. So
// edit, edit ends with no action and the tree back, whereas remove, edit ends as an update with
// the editor open.
TEST(DocumentRowView, ActionStates)
{
    using Action = std::optional<DocumentAction>;
    const Action none;
    const Action update = DocumentAction::update;
    const Action remove = DocumentAction::delete_;
    const struct {
        std::vector<Step> steps;
        Action expected;
        bool editorShown;
        // The editor text afterwards.
        Text editing;
    } cases[] = {
        {{Step::edit}, update, true, Text::document},
        {{Step::edit, Step::edit}, none, false, Text::document},
        {{Step::edit, Step::remove}, remove, false, Text::document},
        {{Step::edit, Step::cancel}, none, false, Text::document},
        {{Step::remove}, remove, false, Text::empty},
        {{Step::remove, Step::remove}, none, false, Text::empty},
        {{Step::remove, Step::edit}, update, true, Text::document},
        {{Step::remove, Step::cancel}, none, false, Text::empty},
        {{Step::cancel}, none, false, Text::empty},
        // Typed text stays after leaving the edit; editing again loads the document afresh.
        {{Step::edit, Step::typeText, Step::cancel}, none, false, Text::typed},
        {{Step::edit, Step::typeText, Step::remove}, remove, false, Text::typed},
        {{Step::edit, Step::typeText, Step::cancel, Step::edit}, update, true, Text::document},
        {{Step::edit, Step::typeText, Step::remove, Step::edit}, update, true, Text::document},
    };
    // Differs from the card's own document, so text left over from typing can be told from text
    // loaded again.
    const QString typed = QStringLiteral(R"({"typed": true})");
    for (const auto &c : cases) {
        // A fresh card for each case keeps the steps of one row from leaking into the next.
        CardFixture fixture;
        DocumentRowView &card = fixture.card;
        for (const Step step : c.steps) {
            switch (step) {
            case Step::edit: card.markPendingAction(DocumentAction::update); break;
            case Step::remove: card.markPendingAction(DocumentAction::delete_); break;
            case Step::cancel: card.cancelPendingAction(); break;
            case Step::typeText: card.setEditingJSON(typed); break;
            }
        }
        // The row number is the distance of c from the start of the table. This works only because
        // c is a reference into cases; a copy would give a meaningless distance.
        const size_t row = size_t(&c - cases);
        EXPECT_EQ(card.pendingAction(), c.expected) << row;
        EXPECT_EQ(card.editView() != nullptr, c.editorShown) << row;
        EXPECT_EQ(card.treeView() != nullptr, !c.editorShown) << row;
        // The document text is taken from the card itself, so the check does not depend on how the
        // JSON is laid out. A card that never entered the edit holds an empty text.
        const QString expectedText = c.editing == Text::typed      ? typed
                                     : c.editing == Text::document ? card.formattedJSON()
                                                                   : QString();
        EXPECT_EQ(card.editingJSON(), expectedText) << row;
        // Buttons stay while an action waits, even with the pointer away.
        EXPECT_EQ(card.showsActionButtons(), c.expected.has_value()) << row;
    }
}

// The row is put together from a bare _id cell instead of saved document text. The _id is not
// turned into JSON: both the copy text and the editor get an empty object.
TEST(DocumentRowView, ARowWithoutItsTextEditsAndCopiesAnEmptyDocument)
{
    auto page = std::make_shared<QueryResult>();
    QueryRowCells cells;
    cells.insert(QStringLiteral("_id"), QueryRowInfo(DatabaseValue::makeString("x"), QStringLiteral("String")));
    page->appendRow(cells);
    CardFixture fixture(page);
    EXPECT_EQ(fixture.card.formattedJSON(), QStringLiteral("{}"));
    fixture.card.markPendingAction(DocumentAction::update);
    EXPECT_EQ(fixture.card.editingJSON(), QStringLiteral("{}"));
}

TEST(DocumentRowView, RendersInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Filled in the order tree, editing, marked; the pixel checks below rely on these
        // positions 0, 1 and 2.
        QList<QImage> images;
        for (const std::optional<DocumentAction> action :
             {std::optional<DocumentAction>(), std::optional<DocumentAction>(DocumentAction::update),
              std::optional<DocumentAction>(DocumentAction::delete_)}) {
            CardFixture fixture;
            if (action)
                fixture.card.markPendingAction(*action);
            // Asks for the height again, since marking for update swaps the tree for the editor
            // after the fixture chose its size.
            fixture.card.resize(520, fixture.card.heightForWidth(520) + HoverActionButtons::bottomOverhang);
            fixture.card.show();
            // The hover bar fades in over 0.2 s.
            QElapsedTimer settle;
            settle.start();
            // Keeps the event loop turning for 350 ms, longer than the fade, so the animation can
            // finish. A plain sleep would stop the animation's timers and the picture would catch
            // the bar half faded.
            while (settle.elapsed() < 350)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            fixture.card.resize(520, fixture.card.heightForWidth(520) + HoverActionButtons::bottomOverhang);
            QApplication::processEvents();
            images.append(fixture.card.grab().toImage());
            const QString name = !action ? QStringLiteral("tree")
                                 : *action == DocumentAction::update ? QStringLiteral("editing")
                                                                     : QStringLiteral("marked");
            EXPECT_TRUE(images.last().save(folder + QStringLiteral("/document-card-%1-%2.png")
                                                        .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
        // The fill follows the appearance; the border tells the pending action.
        const QImage &tree = images[0];
        // Takes a point at half the width and four pixels down, past the border that is sampled at
        // row 0. A grey of 30 counts as dark, 240 as light; the limit is 110.
        const QRgb fill = tree.pixel(tree.width() / 2, 4);
        EXPECT_EQ(qGray(fill) < 110, dark) << dark;
        const auto border = [](const QImage &image) { return image.pixel(image.width() / 2, 0); };
        EXPECT_NE(border(images[0]), border(images[1])) << dark;
        EXPECT_NE(border(images[1]), border(images[2])) << dark;
        // Red must lead blue by more than 60: red 200 with blue 130 passes, while a neutral grey,
        // whose channels are equal, fails.
        EXPECT_GT(qRed(border(images[2])), qBlue(border(images[2])) + 60) << "red border of a marked card";
    }
}
