#pragma once

#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBWrapper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace document_test {

// A document read from canonical or relaxed Extended JSON, as libbson parses it.
inline BsonDocument bsonDocument(const char *json)
{
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(json), -1, &error);
    EXPECT_NE(document, nullptr) << error.message;
    return BsonDocument(document ? document : bson_new());
}

// The row the MongoDB driver hands out for that document.
inline QueryRowCells documentRow(const char *json)
{
    const BsonDocument document = bsonDocument(json);
    return MongoDBConversion::makeDocumentRow(MongoDBWrapper::formatDocument(document.get()), document.get());
}

// A left click at the point (the centre when none is given), delivered as the application
// delivers it: ignored presses travel up to the parents.
inline void click(QWidget *widget, std::optional<QPoint> at = std::nullopt, bool doubleClick = false)
{
    const QPointF point = at ? QPointF(*at) : QPointF(widget->rect().center());
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

inline void pressKeys(QWidget *widget, const QKeySequence &sequence)
{
    const QKeyCombination combination = sequence[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(widget, &press);
}

} // namespace document_test
