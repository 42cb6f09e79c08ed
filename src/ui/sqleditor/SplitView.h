#pragma once

#include "model/JsonCoding.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

enum class SplitViewDirection { horizontal, vertical };

// Keyed form: {"vertical": {}}. Decoding throws DecodingError("Invalid number of keys found,
// expected one.") unless exactly one known key is present.
nlohmann::ordered_json splitViewDirectionToJson(SplitViewDirection direction);
SplitViewDirection splitViewDirectionFromJson(const nlohmann::ordered_json &json);

// Two panes side by side (horizontal) or stacked (vertical) with a divider the user drags. The
// fraction belongs to the caller, read and written through getSplit / setSplit.
class SplitView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        SplitViewDirection direction = SplitViewDirection::vertical;
        QSizeF resizeIncrements{1, 1};
        qreal minSize = 40;
        qreal splitterVisibleSize = 1;
        qreal splitterInvisibleSize = 6;
    };
    struct Layout {
        QRectF first;
        QRectF second;
        QPointF dividerCentre;
    };

    SplitView(QWidget *first, QWidget *second, Settings settings, std::function<double()> getSplit,
              std::function<void(double)> setSplit, QWidget *parent = nullptr);

    // The pane frames for a size and fraction. The first pane is rounded down to the increments and
    // never negative; a fraction that is not finite counts as 0.
    static Layout layout(const Settings &settings, const QSizeF &size, double split);
    // The fraction a drag to that location gives, kept minSize from both ends; none without extent.
    static std::optional<double> dragSplit(const Settings &settings, const QSizeF &size, const QPointF &location);
    // The divider's accessible value: the percentage truncated, "0%" for a fraction that is not finite.
    static QString accessibleValue(double split);
    static double incremented(double split);
    static double decremented(double split);

    void setDividerColor(const QColor &color);
    QColor dividerColor() const { return m_dividerColor; }
    QWidget *divider() const { return m_divider; }
    double split() const { return m_getSplit(); }
    void setSplit(double split);
    // Lays the panes out again after the caller changed the fraction.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Divider;
    QWidget *m_first;
    QWidget *m_second;
    QWidget *m_divider; // a Divider
    Settings m_settings;
    std::function<double()> m_getSplit;
    std::function<void(double)> m_setSplit;
    QColor m_dividerColor;
    QPointF m_pressPoint;
    bool m_pressed = false;
    bool m_dragging = false;
};
