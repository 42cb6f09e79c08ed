#include "ui/canvas/CanvasTestSupport.h"

#include "support/RenderFolder.h"

#include "ui/canvas/ERDCardPictures.h"
#include "ui/canvas/ERDEdgeRenderer.h"
#include "ui/canvas/ERDTableCard.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    if (first.size() != second.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y), q = second.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Sums the area of what the view is asked to paint.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        return false;
    }
};

void paintFrame()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// A grid of cards with foreign keys between neighbours, at a zoom and offset off the pixel grid.
CanvasDocument crowdedDiagram()
{
    CanvasDocument document;
    for (int i = 0; i < 12; ++i)
        document.nodes.append(tableNode(QStringLiteral("table_%1").arg(i), {double(i % 4) * 360, double(i / 4) * 260},
                                        {"id", "owner_id", "name", "created_at"}));
    for (int i = 0; i + 1 < 12; ++i)
        document.edges.append(foreignKey(document.nodes[i], "owner_id", document.nodes[i + 1], "id"));
    document.viewport = {{30.3, 20.7}, 0.55};
    return document;
}

// The screen after a drag is what a full repaint of the moved diagram draws, though each step
// painted only where the card and its edges were and are.
TEST(CanvasPaint, ADragPaintsOnlyTheCardAndItsEdgesAndLeavesTheFullPicture)
{
    CanvasView view;
    view.resize(900, 600);
    view.setDocument(crowdedDiagram());
    view.show();
    paintFrame();
    CanvasPointer pointer{view};
    const CanvasNode &card = view.document().nodes[5];
    const CanvasPoint start = view.toView({card.position.x + 30, card.position.y + 30});
    pointer.press(start);
    paintFrame();
    PaintedArea painted(&view);
    for (int step = 1; step <= 12; ++step) {
        pointer.drag({start.x + step * 7.0, start.y - step * 3.0});
        paintFrame();
    }
    const qint64 wholeView = qint64(view.width()) * view.height();
    EXPECT_GT(painted.pixels, 0);
    EXPECT_LT(painted.pixels, 12 * wholeView / 2) << "each step should paint well under the whole view";
    const QImage screen = view.screen()->grabWindow(view.winId()).toImage();
    const QImage full = view.grab().toImage();
    screen.save(renderFolder() + "/canvas-drag-screen.png");
    EXPECT_EQ(largestDifference(screen, full), 0);
    pointer.release(start);
}

// A card copied from its picture is the card drawn in place, wherever it falls between pixels.
TEST(CanvasPaint, ACardFromItsPictureIsTheCardDrawnDirectly)
{
    const CanvasNode card = tableNode("orders", {12.37, -40.81}, {"id", "user_id", "total", "note"});
    for (const double zoom : {0.37, 0.5, 1.0, 1.7}) {
        for (const bool dark : {false, true}) {
            ERDTableCard::TextLayouts texts;
            const auto paint = [&](bool throughPicture, ERDCardPictures &pictures) {
                QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
                image.fill(dark ? QColor(30, 30, 32) : QColor(246, 246, 248));
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(0, 300);
                painter.scale(1, -1);
                painter.translate(20.4, 60.65);
                painter.scale(zoom, zoom);
                if (throughPicture)
                    pictures.draw(painter, card, true, 1, dark, zoom);
                else
                    ERDTableCard::draw(painter, card, true, 1, dark, zoom, pictures.fonts(), texts);
                return image;
            };
            ERDCardPictures pictures;
            const QImage direct = paint(false, pictures);
            const QImage copied = paint(true, pictures);
            const QImage again = paint(true, pictures); // from the kept picture
            EXPECT_EQ(pictures.count(), 1);
            // Compositing in two steps may round a channel by one.
            EXPECT_LE(largestDifference(direct, copied), 2) << zoom << (dark ? " dark" : " light");
            EXPECT_EQ(largestDifference(copied, again), 0) << zoom;
        }
    }
}

// The pictures are keyed by the card fonts: a new application font draws the cards anew, and
// the pictures held stay within their bound in bytes.
TEST(CanvasPaint, CardPicturesFollowTheFontAndStayWithinTheirBound)
{
    const QFont original = QApplication::font();
    CanvasView view;
    view.resize(700, 500);
    CanvasDocument document = crowdedDiagram();
    document.viewport = {{10, 10}, 1};
    view.setDocument(document);
    const QImage before = view.grab().toImage();
    QFont serif = original;
    serif.setFamily(QStringLiteral("DejaVu Serif"));
    QApplication::setFont(serif);
    const QImage after = view.grab().toImage();
    QApplication::setFont(original);
    const QImage restored = view.grab().toImage();
    EXPECT_GT(largestDifference(before, after), 0) << "the cards' texts should take the new font";
    EXPECT_EQ(largestDifference(before, restored), 0);

    ERDCardPictures small(qint64(1) << 20);
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        const CanvasNode card = tableNode(QStringLiteral("table_%1").arg(i), {0, 0}, {"id", "name"});
        small.draw(painter, card, false, std::nullopt, false, 1 + i * 0.05);
        EXPECT_LE(small.byteCount(), qint64(1) << 20);
    }
    EXPECT_GT(small.count(), 0);
    EXPECT_LT(small.count(), 40);
}

// Dashes of an edge wholly under a card's body cost nothing and change no pixel: the card is
// drawn over them, whatever the zoom, the appearance and where the card falls between pixels.
TEST(CanvasPaint, EdgesUnderACardAreLeftOutWithoutChangingThePicture)
{
    const CanvasNode card = tableNode("orders", {100.37, 20.81}, {"id", "user_id", "total", "note", "placed_at"});
    // A route under the card's rows and past its sides, with an elbow inside it.
    const ERDEdgeRenderer::ResolvedEdge edge{QUuid(), {-40, 120.3}, {520, 60.6}, 230.4};
    for (const double zoom : {0.3, 0.5, 1.0, 1.7}) {
        for (const bool dark : {false, true}) {
            for (const bool attached : {false, true}) {
                ERDTableCard::Fonts fonts;
                ERDTableCard::TextLayouts texts;
                qsizetype lines = 0;
                const auto paint = [&](const QList<QRectF> &covered) {
                    QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
                    image.fill(dark ? QColor(30, 30, 32) : QColor(246, 246, 248));
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.translate(0, 500);
                    painter.scale(1, -1);
                    painter.translate(60.4, 80.65);
                    painter.scale(zoom, zoom);
                    ERDEdgeRenderer::StrokeState state;
                    state.isDark = dark;
                    state.isAttached = attached;
                    state.dashPhase = 2.5;
                    const QRectF everything(-1000, -1000, 4000, 4000);
                    ERDEdgeRenderer::stroke(painter, edge, state, everything, covered);
                    ERDTableCard::draw(painter, card, attached, std::nullopt, dark, zoom, fonts, texts);
                    lines = ERDEdgeRenderer::dashes(ERDEdgeRenderer::path(edge), state.dashPhase, everything, covered).size();
                    return image;
                };
                const QImage full = paint({});
                const qsizetype allLines = lines;
                const std::array<QRectF, 2> parts = ERDTableCard::opaqueParts(card);
                const QImage leftOut = paint({parts[0], parts[1]});
                EXPECT_LT(lines, allLines * 3 / 4) << zoom;
                EXPECT_EQ(largestDifference(full, leftOut), 0) << zoom << (dark ? " dark" : " light") << attached;
            }
        }
    }
}

// The grid dots under a card's body are left out: the view with the card is the empty view
// with the card drawn over it.
TEST(CanvasPaint, GridDotsUnderACardAreLeftOutWithoutChangingThePicture)
{
    for (const double zoom : {0.37, 0.5, 1.3}) {
        CanvasDocument document;
        document.viewport = {{30.3, 20.7}, zoom};
        CanvasView empty;
        empty.resize(700, 500);
        empty.setDocument(document);
        QImage expected = empty.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        document.nodes.append(tableNode("orders", {100.37, 40.81}, {"id", "user_id", "total", "note"}));
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, expected.height());
            painter.scale(1, -1);
            painter.translate(document.viewport.offset.x, document.viewport.offset.y);
            painter.scale(zoom, zoom);
            ERDTableCard::Fonts fonts;
            ERDTableCard::TextLayouts texts;
            ERDTableCard::draw(painter, document.nodes.first(), false, std::nullopt, false, zoom, fonts, texts);
        }
        CanvasView withCard;
        withCard.resize(700, 500);
        withCard.setDocument(document);
        // Compositing the card's picture in two steps may round a channel by one.
        EXPECT_LE(largestDifference(withCard.grab().toImage(), expected), 2) << zoom;
    }
}

} // namespace
