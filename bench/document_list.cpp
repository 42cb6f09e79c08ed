// The document list over 300 documents of 40 fields each (arrays and embedded documents nested five
// deep), offscreen, 1200 x 900: (a) from the driver's rows to the first painted frame of the card
// column, (b) the frames of scrolling from the top to the bottom, 150 points a frame, building the
// cards as they come into view. Best of several rounds; the spread is printed beside it.

#include "platform/NotificationCenter.h"
#include "Spread.h"

#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBWrapper.h"
#include "model/DatabaseTab.h"
#include "model/QueryResult.h"
#include "ui/documents/DocumentListScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <bson/bson.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int documentCount = 300;
constexpr int fieldCount = 40;
constexpr int nestingDepth = 5;
constexpr int rounds = 5;
constexpr int scrollStep = 150;

// {"level": depth, "items": [depth, "text", {...one level deeper...}]}, depth levels down.
void appendNested(bson_t *parent, const char *key, int depth)
{
    // libbson writes the child into the parent's buffer, so the parent must not be appended to
    // until the child is ended. The ends therefore run in reverse order: array first, then
    // document.
    bson_t child;
    bson_append_document_begin(parent, key, -1, &child);
    bson_append_int32(&child, "level", -1, depth);
    bson_t array;
    // BSON arrays are documents keyed by position, hence "0", "1" and "2". A length of -1 makes
    // libbson measure the string itself.
    bson_append_array_begin(&child, "items", -1, &array);
    bson_append_int32(&array, "0", -1, depth);
    bson_append_utf8(&array, "1", -1, "text", -1);
    if (depth > 1)
        appendNested(&array, "2", depth - 1);
    bson_append_array_end(&child, &array);
    bson_append_document_end(parent, &child);
}

// Makes the rows through the driver's own formatting and conversion, from documents built in
// memory, so no server is needed.
QueryResult driverRows()
{
    QueryResult result;
    for (int d = 0; d < documentCount; ++d) {
        bson_t *document = bson_new();
        bson_oid_t oid;
        bson_oid_init(&oid, nullptr);
        bson_append_oid(document, "_id", -1, &oid);
        // Starts at 1 because _id is the first of the 40 fields. Of the other 39, seven are nested
        // (field5, field10, up to field35) and each of the four plain kinds has eight.
        for (int f = 1; f < fieldCount; ++f) {
            const std::string key = "field" + std::to_string(f);
            switch (f % 5) {
            case 0: appendNested(document, key.c_str(), nestingDepth); break;
            case 1: bson_append_utf8(document, key.c_str(), -1, "a value of some length for the card", -1); break;
            case 2: bson_append_int64(document, key.c_str(), -1, int64_t(d) * f); break;
            case 3: bson_append_double(document, key.c_str(), -1, d * 0.5 + f); break;
            case 4: bson_append_bool(document, key.c_str(), -1, (d + f) % 2 == 0); break;
            }
        }
        result.appendRow(MongoDBConversion::makeDocumentRow(MongoDBWrapper::formatDocument(document), document));
        // The document belongs to this loop and is freed here, so a row must not keep pointers
        // into it.
        bson_destroy(document);
    }
    result.totalCount = result.rowCount();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Built once, outside the clock, and shared by all rounds as their source.
    const QueryResult rows = driverRows();
    DatabaseTab tab(QStringLiteral("bench"), DatabaseTab::TabType::browse);
    QWidget window;
    window.resize(1200, 900);
    window.show();
    QApplication::processEvents();

    std::vector<double> firstFrames;
    std::vector<Spread> scrollRounds;
    int scrollFrames = 0;
    NotificationCenter notifications;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The clock already runs, so copying the result and constructing the view both count
        // towards the first frame.
        auto page = std::make_shared<QueryResult>(rows);
        auto *view = new DocumentListScrollView(page, nullptr, &tab, {}, notifications, &window);
        view->setGeometry(window.rect());
        view->show();
        view->repaint();
        firstFrames.push_back(double(timer.nsecsElapsed()) / 1e6);

        QScrollBar *bar = view->verticalScrollBar();
        std::vector<double> frames;
        // The column grows as estimated cards are measured, so scroll until the bottom holds.
        while (bar->value() < bar->maximum()) {
            QElapsedTimer frame;
            frame.start();
            // The last step is cut to the maximum, so a frame may move less than 150.
            bar->setValue(std::min(bar->maximum(), bar->value() + scrollStep));
            view->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        scrollFrames = int(frames.size());
        scrollRounds.push_back(spreadOf(frames));
        // Deleted by hand although the window is its parent, so that each round starts with an
        // empty window and no cards built earlier. Deleting a child also takes it off its parent,
        // so the window won't delete it again.
        delete view;
        QApplication::processEvents();
    }

    const Spread first = spreadOf(firstFrames);
    // The best round is the one whose slowest frame was the fastest. With slowest frames of 12, 18
    // and 11 ms the third is chosen and 18 is printed as the worst.
    const auto bestScroll = *std::min_element(scrollRounds.begin(), scrollRounds.end(),
                                              [](const Spread &a, const Spread &b) { return a.max < b.max; });
    double worstMax = 0;
    for (const Spread &spread : scrollRounds)
        worstMax = std::max(worstMax, spread.max);
    std::printf("document_list: %d documents x %d fields, nested %d deep, 1200 x 900 offscreen, best of %d rounds\n",
                documentCount, fieldCount, nestingDepth, rounds);
    std::printf("(a) driver rows to first painted frame: best %.1f ms (median %.1f, max %.1f); target < 100 ms\n",
                first.min, first.median, first.max);
    std::printf("(b) %d scroll frames to the bottom: best round max %.2f ms (median %.2f, p99 %.2f); worst round max "
                "%.2f ms; target < 16 ms\n",
                scrollFrames, bestScroll.max, bestScroll.median, bestScroll.p99, worstMax);
    // Judged by the best round, so a pause caused by other work on the machine in one round
    // doesn't fail the bench. Within that round every frame counts: a single one of 16 ms or more
    // fails it.
    const bool pass = first.min < 100 && bestScroll.max < 16;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
