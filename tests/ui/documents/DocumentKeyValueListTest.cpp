/*
 * Checks how a query row or a MongoDB document becomes a list of key and value lines, and how
 * those lines fold, wrap, highlight, copy and read aloud. Tests fill a QueryRowCells by hand or
 * take a whole document from documentRow, give it to a DocumentKeyValueList and look its lines up
 * by key. A line comes back as a KeyValueRow when it has nothing nested, or as an
 * ExpandableValueView, which creates its nested lines when it unfolds. The tests of wrapping and
 * of nested heights size the list from its own heightForWidth and process events before they
 * measure.
 */
#include "DocumentTestSupport.h"
#include "support/QStringPrinting.h"

#include "ui/documents/DocumentKeyValueList.h"
#include "ui/documents/DocumentTreeTextPart.h"
#include "ui/documents/ExpandableHeader.h"
#include "ui/documents/ExpandableValueView.h"
#include "ui/documents/KeyValueRow.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace document_test;
using Token = MongoFormattedColorToken;

namespace {

// The value is a string whatever dataType says: plainCell("1", "Int32") holds the text "1" under
// the type name Int32. Colour checks built on it therefore depend on the type name, not on the
// kind of value stored.
QueryRowInfo plainCell(const QString &text, const QString &dataType)
{
    return QueryRowInfo(DatabaseValue::makeString(text), dataType);
}

// sendEvent delivers before it returns, so callers can read the hover flags on the next line
// without running the event loop. The events are synthetic: entering one part does not make Qt
// send a leave to another, so a test has to send the leave itself.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// A line of another class fails the test here, but EXPECT_NE does not stop it and the null pointer
// is still returned to the caller.
ExpandableValueView *foldable(QWidget *line)
{
    auto *view = qobject_cast<ExpandableValueView *>(line);
    EXPECT_NE(view, nullptr);
    return view;
}

// A click on the header line, as the user folds and unfolds.
void clickHeader(ExpandableValueView *view)
{
    // The click goes to the widget that holds the header, 2 points in from its right edge and half
    // way down, so it also shows that the line folds from its far end and not just from the
    // chevron.
    QWidget *headerLine = view->header()->parentWidget();
    click(headerLine, QPoint(headerLine->width() - 2, headerLine->height() / 2));
}

TEST(DocumentKeyValueList, RowWithOnlyTheFormattedDocumentShowsNoLines)
{
    // The row's one cell carries the document for the list's own use, so its name must not turn up
    // as a key.
    QueryRowCells row;
    row.insert("__formattedDocument", QueryRowInfo(DatabaseValue::makeString("{}"), "FormattedDocument", std::nullopt,
                                                   QueryRowMetadata::mongoDocument({})));
    DocumentKeyValueList list(row);
    EXPECT_TRUE(list.lineKeys().isEmpty());
    EXPECT_TRUE(list.findChildren<KeyValueRow *>().isEmpty());
}

TEST(DocumentKeyValueList, LinesFollowTheCodePointsOfTheirNames)
{
    QueryRowCells row;
    // Upper case comes before the underscore and the underscore before lower case (0x41, 0x5F,
    // 0x61), which puts "_id" after "Age" and not first. "A" precedes "Age" as its prefix. The
    // emoji's first UTF-16 unit is 0xD83D, below 0xFF41, so a plain QString comparison would swap
    // the last two names.
    for (const char *name : {"b", "_id", "A", "a", "__formattedDocument", "Age", "\xF0\x9F\x98\x80", "\xEF\xBD\x81"})
        row.insert(QString::fromUtf8(name), plainCell("1", "Int32"));
    DocumentKeyValueList list(row);
    // U+FF41 stands before U+1F600 by code point, though after it in UTF-16 units.
    EXPECT_EQ(list.lineKeys(), (QStringList{"A", "Age", "_id", "a", "b", QString::fromUtf8("\xEF\xBD\x81"),
                                            QString::fromUtf8("\xF0\x9F\x98\x80")}));
}

TEST(DocumentKeyValueList, PlainCellsShowTheirValueInTheColourOfTheirType)
{
    QueryRowCells row;
    row.insert("_id", QueryRowInfo(DatabaseValue::makeObjectID("5f1f0e2a9c1d4b3a2e1f0a9b"), "ObjectId"));
    row.insert("name", plainCell("Ada", "VARCHAR"));
    row.insert("doc", plainCell("{\"a\":1}", "jsonb"));
    // A cell without a value still has a type: it reads "null" and takes the green of the text
    // type, as "name" does.
    row.insert("gone", QueryRowInfo(std::nullopt, "text"));
    DocumentKeyValueList list(row);
    const struct {
        const char *key;
        const char *text;
        Token token;
    } cases[] = {
        {"_id", "5f1f0e2a9c1d4b3a2e1f0a9b", Token::orange},
        {"name", "Ada", Token::green},
        {"doc", "{\"a\":1}", Token::primary},
        {"gone", "null", Token::green},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // The key's text gets a colon here, while the list is still asked for the line by the bare
        // name.
        auto *line = qobject_cast<KeyValueRow *>(list.line(c.key));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->keyPart()->text(), QString(c.key) + ":");
        EXPECT_EQ(line->keyPart()->colorToken(), Token::primary);
        EXPECT_EQ(line->valuePart()->text(), c.text);
        EXPECT_EQ(line->valuePart()->colorToken(), c.token);
    }
}

TEST(DocumentKeyValueList, OnlyFieldsWithNestedFieldsFold)
{
    // Emptiness decides the kind of line, not the type: {} and [] have nothing to unfold and
    // become plain rows, yet keep the summary wording "Object" and "Array (0)".
    DocumentKeyValueList list(documentRow(R"({"empty": {}, "none": [], "list": [1, 2], "object": {"x": true}, "n": 3})"));
    for (const char *key : {"empty", "none", "n"})
        EXPECT_NE(qobject_cast<KeyValueRow *>(list.line(key)), nullptr) << key;
    auto *empty = qobject_cast<KeyValueRow *>(list.line("empty"));
    EXPECT_EQ(empty->valuePart()->text(), "Object");
    EXPECT_EQ(qobject_cast<KeyValueRow *>(list.line("none"))->valuePart()->text(), "Array (0)");

    ExpandableValueView *array = foldable(list.line("list"));
    EXPECT_FALSE(array->isExpanded());
    EXPECT_EQ(array->header()->chevronSymbolName(), "chevron.right");
    EXPECT_EQ(array->summaryPart()->text(), "Array (2)");
    EXPECT_EQ(array->summaryPart()->colorToken(), Token::secondary);
    EXPECT_EQ(foldable(list.line("object"))->summaryPart()->text(), "Object");
}

TEST(DocumentKeyValueList, UnfoldingBuildsNestedLinesInStoredOrderAndFoldingDropsThem)
{
    DocumentKeyValueList list(documentRow(R"({"items": [{"z": 1, "a": {"deep": [1]}}, {"k": 2}, {"k": 3}]})"));
    list.resize(400, 300);
    list.show();
    ExpandableValueView *items = foldable(list.line("items"));
    ASSERT_TRUE(items->nestedLines().isEmpty());
    EXPECT_TRUE(items->findChildren<ExpandableValueView *>().isEmpty()) << "folded lines build nothing below them";

    clickHeader(items);
    EXPECT_TRUE(items->isExpanded());
    EXPECT_EQ(items->header()->chevronSymbolName(), "chevron.down");
    const QList<QWidget *> elements = items->nestedLines();
    ASSERT_EQ(elements.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Array elements take their index as key, so the three objects are "0", "1" and "2", and
        // each starts folded although its parent was just unfolded.
        ExpandableValueView *element = foldable(elements[i]);
        EXPECT_EQ(element->key(), QString::number(i));
        EXPECT_EQ(element->summaryPart()->text(), "Object");
        EXPECT_FALSE(element->isExpanded());
        EXPECT_EQ(element->x(), 16) << "nested lines are indented";
    }

    // The document's own field order, not sorted: "z" before "a".
    ExpandableValueView *first = foldable(elements[0]);
    clickHeader(first);
    ASSERT_EQ(first->nestedLines().size(), 2);
    EXPECT_EQ(qobject_cast<KeyValueRow *>(first->nestedLines()[0])->key(), "z");
    // "a" is the second nested line because "z" is stored first. It is unfolded as well, so that
    // the fold below has two open levels to drop.
    ExpandableValueView *deep = foldable(first->nestedLines()[1]);
    clickHeader(deep);
    EXPECT_TRUE(deep->isExpanded());

    // Folding the outer line drops the inner ones; unfolding shows them folded again.
    clickHeader(items);
    EXPECT_FALSE(items->isExpanded());
    EXPECT_TRUE(items->nestedLines().isEmpty());
    // Widgets waiting for a deferred delete are still children of their parent, and findChildren
    // would count them. Delivering the pending deletions first makes the check cover the widgets
    // themselves and not just the emptied list. From here on elements, deep and the old first must
    // not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(items->findChildren<ExpandableValueView *>().isEmpty());
    clickHeader(items);
    first = foldable(items->nestedLines()[0]);
    EXPECT_FALSE(first->isExpanded());
    EXPECT_TRUE(first->nestedLines().isEmpty());
}

TEST(DocumentKeyValueList, LongValuesWrapWithTheKeyAtTheTop)
{
    // With 400 characters and no space there is no word boundary to break at, so at a width of 300
    // the text fits only if it may break inside a word.
    const QString blob(400, QLatin1Char('x'));
    QueryRowCells row;
    row.insert("blob", plainCell(blob, "String"));
    row.insert("short", plainCell("1", "Int32"));
    DocumentKeyValueList list(row);
    list.resize(300, list.heightForWidth(300));
    list.show();
    QCoreApplication::processEvents();
    auto *line = qobject_cast<KeyValueRow *>(list.line("blob"));
    auto *single = qobject_cast<KeyValueRow *>(list.line("short"));
    EXPECT_LE(line->valuePart()->geometry().right(), list.width());
    EXPECT_GT(line->height(), 3 * single->height()) << "a text without spaces wraps anywhere";
    EXPECT_EQ(line->keyPart()->y(), 0);
    EXPECT_EQ(line->keyPart()->height(), single->keyPart()->height());
    // "blob" sorts before "short", so the single line is the one below and its top shows how far
    // the wrapped value pushed it.
    EXPECT_GE(single->y(), line->geometry().bottom() + 4) << "lines stand 4 points apart";
}

TEST(DocumentKeyValueList, HoverHighlightsOnlyThePartUnderThePointer)
{
    DocumentKeyValueList list(documentRow(R"({"n": 1, "o": {"a": 1}})"));
    list.show();
    auto *plain = qobject_cast<KeyValueRow *>(list.line("n"));
    // Key and value are separate widgets with separate flags. The leave is sent before the other
    // part is entered, as a real pointer would cause it, so that no flag is left over from the
    // step before.
    hover(plain->keyPart(), true);
    EXPECT_TRUE(plain->isHoveredKey());
    EXPECT_FALSE(plain->isHoveredValue());
    hover(plain->keyPart(), false);
    hover(plain->valuePart(), true);
    EXPECT_FALSE(plain->isHoveredKey());
    EXPECT_TRUE(plain->isHoveredValue());
    hover(plain->valuePart(), false);
    EXPECT_FALSE(plain->isHoveredValue());

    ExpandableValueView *object = foldable(list.line("o"));
    hover(object->header()->keyPart(), true);
    EXPECT_TRUE(object->isHoveredKey());
    EXPECT_FALSE(object->isHoveredValue());
    // The highlighted key text starts after the chevron's 4 + 10 + 4 points.
    EXPECT_GE(object->header()->keyPart()->x(), 18);
    hover(object->header()->keyPart(), false);
    EXPECT_FALSE(object->isHoveredKey());
    hover(object->summaryPart(), true);
    EXPECT_TRUE(object->isHoveredValue());
}

TEST(DocumentKeyValueList, PlainTextsSelectAndCopyWhileFoldableOnesDoNot)
{
    DocumentKeyValueList list(documentRow(R"({"name": "Ada", "o": {"a": 1}})"));
    list.show();
    auto *name = qobject_cast<KeyValueRow *>(list.line("name"));
    ASSERT_TRUE(name->valuePart()->isSelectable());
    EXPECT_TRUE(name->keyPart()->isSelectable());
    // The value takes the focus before the clicks and the copy key. What is selected and copied is
    // the displayed text, so a string from a MongoDB document includes its quotes: "Ada" gives
    // five characters, not three.
    name->valuePart()->setFocus();
    click(name->valuePart());
    click(name->valuePart(), std::nullopt, true);
    EXPECT_EQ(name->valuePart()->selectedText(), "\"Ada\"");
    pressKeys(name->valuePart(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\"Ada\"");

    ExpandableValueView *object = foldable(list.line("o"));
    EXPECT_FALSE(object->header()->keyPart()->isSelectable());
    EXPECT_FALSE(object->summaryPart()->isSelectable());
}

TEST(DocumentKeyValueList, ANewVersionOfTheDocumentReplacesEveryLine)
{
    DocumentKeyValueList list(documentRow(R"({"a": 1, "o": {"x": 1}})"));
    // "o" is unfolded first and comes back in the new document with the same name and content. It
    // must be folded again, which shows that no fold state is carried over by key.
    clickHeader(foldable(list.line("o")));
    list.setDocument(documentRow(R"({"b": "two", "o": {"x": 1}})"));
    // The JSON text names no _id, so this key comes from the row that documentRow builds.
    EXPECT_EQ(list.lineKeys(), (QStringList{"_id", "b", "o"}));
    EXPECT_EQ(qobject_cast<KeyValueRow *>(list.line("b"))->valuePart()->text(), "\"two\"");
    EXPECT_FALSE(foldable(list.line("o"))->isExpanded());
}

TEST(DocumentKeyValueList, FoldableLinesFoldByKeyboard)
{
    DocumentKeyValueList list(documentRow(R"({"o": {"a": 1}})"));
    ExpandableValueView *object = foldable(list.line("o"));
    QWidget *headerLine = object->header()->parentWidget();
    // Tab reaches the header line, but a click folds it without moving the focus there.
    EXPECT_EQ(headerLine->focusPolicy(), Qt::TabFocus);
    const struct {
        QKeySequence keys;
        // The steps run on one line, each from the state the last one left. Space toggles, Right
        // only unfolds and so changes nothing the second time, Left folds, and Return unfolds the
        // folded line.
        bool expanded;
    } steps[] = {{Qt::Key_Space, true}, {Qt::Key_Space, false}, {Qt::Key_Right, true}, {Qt::Key_Right, true},
                 {Qt::Key_Left, false}, {Qt::Key_Return, true}};
    for (const auto &step : steps) {
        pressKeys(headerLine, step.keys);
        EXPECT_EQ(object->isExpanded(), step.expanded) << step.keys.toString().toStdString();
        EXPECT_EQ(object->nestedLines().size(), step.expanded ? 1 : 0);
    }
}

// Unfolding a line deep in the tree, before and after it is shown, makes room for its lines at
// every level above it.
TEST(DocumentKeyValueList, UnfoldedLinesGetTheirHeightAtEveryDepth)
{
    // The first element is unfolded before the list is shown and the second afterwards, down to
    // the array "x". The list has no parent to size it, so it is resized to its new heightForWidth
    // after each round.
    DocumentKeyValueList list(documentRow(R"({"works": [{"title": "Notes", "year": 1843}, {"t": {"x": [1, 2]}}]})"));
    ExpandableValueView *works = foldable(list.line("works"));
    works->setExpanded(true);
    foldable(works->nestedLines()[0])->setExpanded(true);
    list.resize(400, list.heightForWidth(400));
    list.show();
    QCoreApplication::processEvents();
    ExpandableValueView *second = foldable(works->nestedLines()[1]);
    second->setExpanded(true);
    ExpandableValueView *t = foldable(second->nestedLines()[0]);
    t->setExpanded(true);
    foldable(t->nestedLines()[0])->setExpanded(true);
    list.resize(400, list.heightForWidth(400));
    QCoreApplication::processEvents();
    const QList<KeyValueRow *> rows = list.findChildren<KeyValueRow *>();
    ASSERT_EQ(rows.size(), 5); // _id, title, year, 0, 1
    for (KeyValueRow *row : rows) {
        SCOPED_TRACE(row->key().toStdString());
        EXPECT_GE(row->height(), row->heightForWidth(row->width()));
        EXPECT_TRUE(row->isVisible());
        // Rows at different depths have different parents, so their rectangles are mapped into the
        // list's coordinates before they are compared. Each row must lie inside the list and
        // overlap no other row.
        const QRect inList(row->mapTo(&list, QPoint(0, 0)), row->size());
        EXPECT_TRUE(list.rect().contains(inList));
        for (KeyValueRow *other : rows) {
            if (other != row) {
                EXPECT_FALSE(inList.intersects(QRect(other->mapTo(&list, QPoint(0, 0)), other->size())));
            }
        }
    }
}

} // namespace

// The texts are painted, so a screen reader learns them only from the accessible interface.
TEST(DocumentKeyValueList, KeysAndValuesReadAsStaticTexts)
{
    // The row is built without a list and never shown, so the accessible name has to come from the
    // part's text alone and not from layout or painting.
    KeyValueRow row(QStringLiteral("name"), FormattedPrimitive::fromCell(plainCell(QStringLiteral("pear"), "String")));
    for (DocumentTreeTextPart *part : {row.keyPart(), row.valuePart()}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(part);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), part->text());
    }
    EXPECT_EQ(row.valuePart()->text(), QStringLiteral("pear"));
}
