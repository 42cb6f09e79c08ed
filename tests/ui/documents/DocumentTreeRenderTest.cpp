/*
 * Renders a document tree together with three hover bars and saves one picture for each
 * appearance. The appearance is set first, then a new page is built, its foldable lines are
 * opened, and only then is it sized and grabbed. Apart from one background pixel the look is not
 * checked; the pictures are there to be viewed.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "DocumentTestSupport.h"

#include "ui/documents/DocumentKeyValueList.h"
#include "ui/documents/ExpandableValueView.h"
#include "ui/documents/HoverActionButtons.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace document_test;

namespace {

// A tree with an unfolded array of documents, every scalar kind, a wrapped long value and the
// hover bar in its three states, in both appearances.
TEST(DocumentTreeRender, TreeAndHoverBarsInLightAndDark)
{
    const QString folder = renderFolder();
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget page;
        page.setAutoFillBackground(true);
        // The page owns the layout and the widgets added to it, so everything made with new here
        // goes away with the page at the end of each round.
        auto *layout = new QVBoxLayout(&page);
        auto *tree = new DocumentKeyValueList(documentRow(R"j({
            "_id": {"$oid": "65f1c0ffee0000000000beef"}, "name": "Ada Lovelace", "age": 36, "active": true,
            "score": {"$numberDouble": "97.5"}, "born": {"$date": "1815-12-10T00:00:00Z"}, "nothing": null,
            "tags": ["math", "engines"], "address": {"city": "London", "zip": {"code": "W1"}}, "empty": {},
            "works": [{"title": "Notes", "year": 1843}, {"title": "Letters"}],
            "uuid": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}}, "min": {"$minKey": 1},
            "bytes": {"$binary": {"base64": "QmFzZTY0IHRleHQgdGhhdCBpcyBsb25nIGVub3VnaCB0byB3cmFwIGFjcm9zcyBsaW5lcw==", "subType": "00"}}
        })j"));
        layout->addWidget(tree);
        auto *works = qobject_cast<ExpandableValueView *>(tree->line("works"));
        // The cast yields null when the line is not a foldable one, and works is used right after.
        ASSERT_NE(works, nullptr);
        works->setExpanded(true);
        // Opens only the first of the two works, so the picture shows an unfolded and a folded
        // document side by side in one array.
        qobject_cast<ExpandableValueView *>(works->nestedLines().first())->setExpanded(true);
        qobject_cast<ExpandableValueView *>(tree->line("address"))->setExpanded(true);
        auto *bars = new QHBoxLayout;
        for (std::optional<DocumentAction> pending : {std::optional<DocumentAction>(), std::optional(DocumentAction::update),
                                                      std::optional(DocumentAction::delete_)}) {
            auto *bar = new HoverActionButtons;
            bar->setPendingAction(pending);
            // An empty optional never equals a value, so only the third bar shows the copy
            // feedback.
            bar->setShowCopyFeedback(pending == DocumentAction::delete_);
            bars->addWidget(bar);
        }
        bars->addStretch();
        layout->addLayout(bars);
        // Must come after the unfolding, because the height has to include the opened lines.
        page.resize(460, page.heightForWidth(460));
        page.show();
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? "/documents-dark.png" : "/documents-light.png")));
        // A point close to the corner, outside the tree, shows the bare page and must match the
        // window colour of the current palette.
        EXPECT_EQ(image.pixelColor(2, 2), page.palette().color(QPalette::Window));
    }
}

} // namespace
