#pragma once

#include "model/notebook/ChartFilterCondition.h"
#include "ui/kit/PaintedButton.h"

#include <functional>
#include <optional>

class IconButton;

// A compact chip of the filter row: a symbol and an optional title over a hover plate. It acts
// on the press, not on the release.
class FilterChipView : public PaintedButton {
    Q_OBJECT
public:
    FilterChipView(const QString &symbolName, const std::optional<QString> &title, bool accent, std::function<void()> action,
                   QWidget *parent = nullptr);

    std::optional<QString> title() const { return m_title; }
    bool isAccent() const { return m_accent; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_symbolName;
    std::optional<QString> m_title;
    bool m_accent;
    std::function<void()> m_action;
};

// One filter condition as a bordered pill: its text and a remove button. A condition whose
// field is not in the current table is drawn in orange with a warning and says why on hover.
// A press outside the remove button edits it, with the pill as the popover's anchor.
class FilterPillView : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int maximumTextWidth = 200;

    FilterPillView(ChartFilterCondition filter, bool isValid, std::function<void(QWidget *anchor)> onEdit,
                   std::function<void()> onRemove, QWidget *parent = nullptr);

    const ChartFilterCondition &filter() const { return m_filter; }
    bool isValid() const { return m_isValid; }
    IconButton *removeButton() const { return m_removeButton; }
    // The text as shown: cut at the tail beyond its room.
    QString shownText() const;
    static QString invalidFieldTooltip(const QString &field);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF textRect() const;

    ChartFilterCondition m_filter;
    bool m_isValid;
    std::function<void(QWidget *)> m_onEdit;
    std::function<void()> m_onRemove;
    IconButton *m_removeButton;
};
