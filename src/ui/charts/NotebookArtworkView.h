#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

// The chart editor's empty-state illustration: a faint ring holding chart axes and a rising
// line with dots in the accent colour. Drawn y-up.
class NotebookArtworkView : public QWidget {
    Q_OBJECT
public:
    explicit NotebookArtworkView(QWidget *parent = nullptr);

    // The line's seven points for a view of the size, in y-up coordinates.
    static QList<QPointF> linePoints(QSizeF size);
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
