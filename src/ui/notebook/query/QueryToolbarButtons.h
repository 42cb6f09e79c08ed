#pragma once

#include "ui/kit/PaintedButton.h"

class Spinner;

// The toolbar's collapse control: a chevron, right while collapsed and down while expanded, then
// the status line; both turn primary under the pointer, over a faint plate.
class QueryCollapseButton : public PaintedButton {
    Q_OBJECT
public:
    explicit QueryCollapseButton(QWidget *parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    void setStatus(const QString &status);
    QString status() const { return m_status; }

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    // The name says what a press does now.
    void nameForState();

    bool m_collapsed = true;
    QString m_status;
};

// The Run control: "Run" and the shortcut hint on the accent plate, or a spinner and "Running"
// while the statement runs.
class QueryRunButton : public PaintedButton {
    Q_OBJECT
public:
    explicit QueryRunButton(QWidget *parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // The texts drawn, in order.
    QStringList texts() const;
    bool isSpinnerShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QFont hintFont() const;

    bool m_running = false;
    Spinner *m_spinner;
};
