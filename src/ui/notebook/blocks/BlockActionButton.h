#pragma once

#include <QAbstractButton>

class Spinner;

// The icon button of a card's action bar: a symbol on a plate that shows on hover, press or a
// forced hover (its popover is open), shrinking while pressed, with a spinner in place of the
// symbol while its work runs. It clicks by mouse, Space and Return, and is named for screen readers.
class BlockActionButton : public QAbstractButton {
    Q_OBJECT
public:
    BlockActionButton(const QString &symbolName, int pointSize, const QString &accessibleName,
                      QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    // The shrink while pressed; the "more" button has none.
    void setPressEffect(bool pressEffect) { m_pressEffect = pressEffect; }

    bool forceHover() const { return m_forceHover; }
    void setForceHover(bool forceHover);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    bool isSpinnerRunning() const;
    // Hover, press or forced hover: the highlighted plate.
    bool isHighlighted() const;

    QSize sizeHint() const override { return {26, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_symbolName;
    int m_pointSize;
    bool m_pressEffect = true;
    bool m_forceHover = false;
    bool m_loading = false;
    bool m_hovering = false;
    Spinner *m_spinner;
};
