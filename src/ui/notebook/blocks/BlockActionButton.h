#pragma once

#include "ui/kit/PaintedButton.h"

class Spinner;

// The icon button of a card's action bar: a symbol on a plate that shows on hover, press or a
// forced hover (its popover is open), shrinking while pressed, with a spinner in place of the
// symbol while its work runs. It clicks by mouse, Space and Return, and is named for screen readers.
class BlockActionButton : public PaintedButton {
    Q_OBJECT
public:
    BlockActionButton(const QString &symbolName, int pointSize, const QString &accessibleName,
                      QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    // The shrink while pressed; the "more" button has none.
    void setPressEffect(bool pressEffect) { m_pressEffect = pressEffect; }

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    bool isSpinnerRunning() const;
    // Hover, press or forced hover: the highlighted plate.
    bool isHighlighted() const;

    QSize sizeHint() const override { return {26, 20}; }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    QString m_symbolName;
    int m_pointSize;
    bool m_pressEffect = true;
    bool m_loading = false;
    Spinner *m_spinner;
};
