#pragma once

#include "ui/documents/FormattedPrimitive.h"

#include <QWidget>

class DocumentTreeTextPart;

// A tree line with a scalar value: the selectable key part ("key:") and the selectable value
// text in its colour, aligned at their tops, each with its own hover highlight. A long value
// wraps and the line grows, the key staying at the top.
class KeyValueRow : public QWidget {
    Q_OBJECT
public:
    KeyValueRow(const QString &key, const FormattedPrimitive &formattedPrimitive, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    const FormattedPrimitive &formattedPrimitive() const { return m_formattedPrimitive; }
    bool isHoveredKey() const { return m_isHoveredKey; }
    bool isHoveredValue() const { return m_isHoveredValue; }

    DocumentTreeTextPart *keyPart() const { return m_keyPart; }
    DocumentTreeTextPart *valuePart() const { return m_valuePart; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_key;
    FormattedPrimitive m_formattedPrimitive;
    bool m_isHoveredKey = false;
    bool m_isHoveredValue = false;
    DocumentTreeTextPart *m_keyPart;
    DocumentTreeTextPart *m_valuePart;
};
