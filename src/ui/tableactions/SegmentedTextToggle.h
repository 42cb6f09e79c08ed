#pragma once

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A compact segmented picker over a few text options; the rounded highlight behind the chosen
// segment slides to a newly chosen one. It owns no data: the owner keeps the choice and hears of
// clicks through onSelectionChanged.
class SegmentedTextToggle : public QWidget {
    Q_OBJECT
public:
    using LabelTransform = std::function<QString(const QString &)>;

    SegmentedTextToggle(QStringList options, QString segmentId, LabelTransform labelTransform = {},
                        QWidget *parent = nullptr);

    const QStringList &options() const { return m_options; }
    QString segmentId() const { return m_segmentId; }
    QString selection() const { return m_selection; }
    // A value that is not among the options highlights no segment.
    void setSelection(const QString &selection);
    // The index of the highlighted segment, or -1.
    int selectedIndex() const;
    QString labelFor(const QString &option) const;
    QRectF segmentRect(int index) const;
    // Where the highlight is drawn now (it moves while the slide runs); empty when none is.
    QRectF highlightRect() const;

    // A click writes that segment's option, even when it is already the selection.
    std::function<void(const QString &)> onSelectionChanged;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(int index);
    void slideHighlightTo(int index);

    QStringList m_options;
    QString m_segmentId;
    LabelTransform m_labelTransform;
    QString m_selection;
    QRectF m_highlight;
    QVariantAnimation *m_slide = nullptr;
};
