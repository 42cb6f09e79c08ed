/*
 * Turns one formatted field into the widget for its line, choosing the type by whether the
 * primitive is expandable.
 */
#include "ui/documents/RecursiveKeyValueRow.h"

#include "ui/documents/ExpandableValueView.h"
#include "ui/documents/KeyValueRow.h"

QWidget *RecursiveKeyValueRow::make(const MongoFormattedFieldPayload &formattedField, const QString &key, QWidget *parent)
{
    const FormattedPrimitive primitive = FormattedPrimitive::fromPayload(formattedField.formattedValue);
    if (primitive.isExpandable) {
        // Points into the caller's field; null tells the view that there are no nested fields.
        const auto *nested = formattedField.nestedFields ? &*formattedField.nestedFields : nullptr;
        return new ExpandableValueView(primitive, key, nested, parent);
    }
    return new KeyValueRow(key, primitive, parent);
}
