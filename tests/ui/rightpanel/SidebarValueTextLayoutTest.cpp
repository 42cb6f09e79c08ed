#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "ui/rightpanel/SidebarValueTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A long value: statements of many lengths with tabs, long runs without spaces, empty lines.
QString longValue()
{
    QStringList lines;
    for (int n = 1; n <= 3000; ++n) {
        if (n % 11 == 0)
            lines.append(QString());
        else if (n % 7 == 0)
            lines.append(QString(120 + n % 90, u'x'));
        else
            lines.append(QStringLiteral("INSERT INTO t (id, note)\tVALUES (%1, 'note %1');").arg(n));
    }
    return lines.join(u'\n');
}

// Holds its view at its top, as the row detail's scroll area does, or at its bottom, as the chat
// panel holds the approval card; what shows is what lies within its height of that edge.
class Holder : public QWidget {
public:
    Holder(Qt::Edge edge, QWidget *window) : QWidget(window), m_edge(edge)
    {
        view = new SidebarValueTextView(this);
        view->setPinnedEdge(edge);
    }

    SidebarValueTextView *view = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    void place()
    {
        const int height = view->height();
        view->setGeometry(0, m_edge == Qt::TopEdge ? 0 : this->height() - height, width(), height);
    }

    Qt::Edge m_edge;
};

// The same text laid out by Qt's own document layout, with the same font, options and width.
std::unique_ptr<QTextDocument> laidOutByQt(const QTextDocument &shown)
{
    auto reference = std::make_unique<QTextDocument>();
    reference->setDefaultFont(shown.defaultFont());
    reference->setDefaultTextOption(shown.defaultTextOption());
    reference->setDocumentMargin(shown.documentMargin());
    reference->setPlainText(shown.toPlainText());
    reference->setTextWidth(shown.textWidth());
    return reference;
}

qreal height(const QTextDocument &document)
{
    return document.documentLayout()->documentSize().height();
}

// How many blocks have their lines at the document's width.
int blocksLaidOut(const QTextDocument &document)
{
    int laidOut = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        laidOut += block.layout()->lineCount() > 0 && block.layout()->lineAt(0).width() == document.textWidth();
    return laidOut;
}

// A span of a document drawn as the view draws it, with the first of its blocks selected.
QImage drawn(QTextDocument &document, qreal top, qreal spanHeight)
{
    QImage image(int(document.textWidth()), int(spanHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255));
    QPainter painter(&image);
    painter.translate(0, -top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, top, image.width(), spanHeight);
    context.palette.setColor(QPalette::Text, QColor(0, 0, 0));
    const int position = document.documentLayout()->hitTest(QPointF(5, top + spanHeight / 3), Qt::FuzzyHit);
    QTextCursor selection(&document);
    selection.setPosition(position);
    selection.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
    QTextCharFormat highlight;
    highlight.setBackground(QColor(0, 0, 255));
    highlight.setForeground(QColor(255, 255, 255));
    context.selections.append({selection, highlight});
    context.cursorPosition = position;
    document.documentLayout()->draw(&painter, context);
    return image;
}

// The span that shows beside the pinned edge, drawn: its top counted in the document.
qreal shownTop(const QTextDocument &document, Qt::Edge edge, qreal shown)
{
    return edge == Qt::TopEdge ? 0 : height(document) - shown;
}

// Every block where Qt's layout puts it, and every point of the given spans hitting where it does.
void expectLaidOutAsByQt(QTextDocument &document, const char *when)
{
    SCOPED_TRACE(when);
    const std::unique_ptr<QTextDocument> reference = laidOutByQt(document);
    ASSERT_EQ(height(document), height(*reference));
    int misplaced = 0;
    for (QTextBlock block = document.begin(), other = reference->begin(); block.isValid(); block = block.next(), other = other.next())
        misplaced += document.documentLayout()->blockBoundingRect(block) != reference->documentLayout()->blockBoundingRect(other);
    EXPECT_EQ(misplaced, 0) << "of " << document.blockCount() << " blocks";
    const qreal whole = height(document);
    int missed = 0;
    for (const qreal from : {-10.0, whole / 2, whole - 300})
        for (qreal y = from; y < from + 310; y += 6)
            for (qreal x = -5; x < document.textWidth() + 10; x += 9)
                for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit})
                    missed += document.documentLayout()->hitTest(QPointF(x, y), accuracy)
                              != reference->documentLayout()->hitTest(QPointF(x, y), accuracy);
    EXPECT_EQ(missed, 0) << "points hit elsewhere";
    for (const qreal top : {0.0, whole / 2, whole - 300})
        EXPECT_EQ(drawn(document, top, 300), drawn(*reference, top, 300)) << "drawn at " << top;
}

// A new width or a long text: what shows beside the pinned edge is laid out at once, and right;
// the rest over the turns that follow, the height and what shows standing meanwhile; then the
// whole as Qt's own layout gives it, and so after every edit.
TEST(SidebarValueTextLayout, ALongTextIsLaidOutAtOnceWhereItShowsAndWholeOverTheNextTurns)
{
    const QString value = longValue();
    constexpr int shown = 500;
    const struct {
        const char *what;
        Qt::Edge edge;
        bool newWidth; // else the long text comes in at once
    } cases[] = {
        {"top, a new width", Qt::TopEdge, true},
        {"bottom, a new width", Qt::BottomEdge, true},
        {"top, the text set", Qt::TopEdge, false},
        {"bottom, the text set", Qt::BottomEdge, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // In a window, so that the holder takes a new width at once.
        QWidget window;
        window.resize(400, shown);
        Holder holder(c.edge, &window);
        holder.resize(300, shown);
        SidebarValueTextView *view = holder.view;
        QTextDocument &document = *view->document();
        view->setPlainText(c.newWidth ? value : QStringLiteral("short"));
        window.show();
        ASSERT_TRUE(waitUntil([&] { return view->isTextLaidOut(); }, 20000));
        if (c.newWidth)
            holder.resize(240, shown);
        else
            view->setPlainText(value);

        EXPECT_LT(blocksLaidOut(document), document.blockCount() / 10) << "laid out whole at once";
        const std::unique_ptr<QTextDocument> reference = laidOutByQt(document);
        int shownBlocks = 0;
        for (QTextBlock block = document.begin(), other = reference->begin(); block.isValid();
             block = block.next(), other = other.next()) {
            const QRectF expected = reference->documentLayout()->blockBoundingRect(other);
            const qreal fromEdge = c.edge == Qt::TopEdge ? expected.top() : height(*reference) - expected.bottom();
            if (fromEdge >= shown)
                continue;
            ++shownBlocks;
            ASSERT_EQ(block.layout()->lineAt(0).width(), document.textWidth()) << "block " << block.blockNumber();
            const QRectF placed = document.documentLayout()->blockBoundingRect(block);
            EXPECT_EQ(c.edge == Qt::TopEdge ? placed.top() : height(document) - placed.bottom(), fromEdge)
                << "block " << block.blockNumber();
            EXPECT_EQ(placed.height(), expected.height()) << "block " << block.blockNumber();
        }
        EXPECT_GT(shownBlocks, 10);
        const int laidOutAtOnce = blocksLaidOut(document);
        const QImage atOnce = drawn(document, shownTop(document, c.edge, shown), shown);
        EXPECT_EQ(blocksLaidOut(document), laidOutAtOnce) << "what shows was not all laid out";
        EXPECT_EQ(atOnce, drawn(*reference, shownTop(*reference, c.edge, shown), shown));

        const int heightAtOnce = view->height();
        int turns = 0;
        while (!view->isTextLaidOut() && turns < 10000) {
            QCoreApplication::processEvents();
            ++turns;
            if (!view->isTextLaidOut()) {
                ASSERT_EQ(view->height(), heightAtOnce) << "after " << turns << " turns";
                ASSERT_EQ(drawn(document, shownTop(document, c.edge, shown), shown), atOnce) << "after " << turns << " turns";
            }
        }
        EXPECT_GT(turns, 2);
        ASSERT_TRUE(view->isTextLaidOut());
        EXPECT_EQ(view->height(), int(std::ceil(height(*reference))) + 2 * SidebarValueTextView::verticalInset);
        // A screen reader finds a character where the view puts the cursor before it, shown or not.
        QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(view)->textInterface();
        ASSERT_NE(reading, nullptr);
        for (const int blockNumber : {1, document.blockCount() / 2, document.blockCount() - 2}) {
            const QTextCursor before(document.findBlockByNumber(blockNumber));
            const QRect character = reading->characterRect(before.position());
            const QPoint cursor = view->viewport()->mapToGlobal(view->cursorRect(before).topLeft());
            EXPECT_LE((character.topLeft() - cursor).manhattanLength(), 1) << "block " << blockNumber;
        }
        expectLaidOutAsByQt(document, "laid out whole");

        QTextCursor cursor(document.findBlockByNumber(100));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        cursor.insertText(QStringLiteral("typed in a line of its own, long enough to wrap twice over at this width"));
        expectLaidOutAsByQt(document, "typing in a line");
        cursor.insertText(QStringLiteral("\nbroken\n"));
        expectLaidOutAsByQt(document, "lines broken");
        cursor.setPosition(document.findBlockByNumber(300).position() + 4);
        cursor.setPosition(document.findBlockByNumber(306).position() + 9, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        expectLaidOutAsByQt(document, "lines removed");
        cursor.select(QTextCursor::Document);
        cursor.insertText(QStringLiteral("all replaced"));
        expectLaidOutAsByQt(document, "all replaced");
        document.undo();
        ASSERT_TRUE(waitUntil([&] { return view->isTextLaidOut(); }, 20000));
        expectLaidOutAsByQt(document, "the replacement undone");
    }
}

} // namespace
