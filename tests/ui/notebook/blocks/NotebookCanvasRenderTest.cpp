#include "ui/notebook/blocks/NotebookCanvasFixture.h"

#include "support/RenderFolder.h"
#include "ui/notebook/blocks/NotebookTextItem.h"

#include <QImage>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The document body with one block of each kind, a row of tiles and a text block whose caret
// shows its line's markers, in light and dark, for a person to look at.
TEST(NotebookCanvasRender, CardsOfEveryKindInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        NotebookCanvas canvas({{NotebookBlockKind::text, 150, false,
                                QStringLiteral("# Weekly orders\nThe **busiest** day was *Friday*; see `orders_by_day`.\n"
                                               "```\nselect day, count(*) from orders\n```\n- [x] checked")},
                               {NotebookBlockKind::singleValue},
                               {NotebookBlockKind::singleValue, 120, true},
                               {NotebookBlockKind::query, 260},
                               {NotebookBlockKind::chart, 280}},
                              {1000, 1300}, dark);
        canvas.show();
        canvas.settle(20);
        auto *text = qobject_cast<NotebookTextItem *>(canvas.canvas->item(0));
        ASSERT_NE(text, nullptr);
        text->textView()->setFocus();
        QTextCursor cursor = text->textView()->textCursor();
        cursor.setPosition(20);
        text->textView()->setTextCursor(cursor);
        canvas.settle();
        const QImage image = canvas.frame->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(renderFolder() + (dark ? "/notebook-canvas-dark.png" : "/notebook-canvas-light.png")));
        // The page is drawn in its appearance: the text card's fill is dark or light.
        const QRect container = text->blockContainer()->geometry();
        const QColor fill = image.pixelColor(text->mapTo(canvas.frame.get(), container.bottomRight() - QPoint(12, 8)));
        EXPECT_EQ(fill.lightness() < 128, dark);
    }
}

} // namespace
