#pragma once

#include "model/QueryRowInfo.h"

class QWidget;

// One field's line of the document tree: an `ExpandableValueView` when its value unfolds (an
// embedded document with fields, a non-empty array), a `KeyValueRow` otherwise. It adds no
// widget of its own, so each line is one widget deep.
struct RecursiveKeyValueRow {
    // The field must outlive the line: its nested fields are read, not copied, when it unfolds.
    static QWidget *make(const MongoFormattedFieldPayload &formattedField, const QString &key, QWidget *parent = nullptr);
};
