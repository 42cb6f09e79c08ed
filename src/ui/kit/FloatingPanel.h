#pragma once

#include <QWidget>

#include <functional>

// A floating utility panel that shows one content widget and closes as soon as it is no longer
// the active window. Every close, whoever asks for it, reports false through onPresentedChanged;
// showing the panel is its owner's business.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // The content reaches this far beyond the panel's bottom edge.
    static constexpr int contentBottomOverhang = 18;

    FloatingPanel(QWidget *content, const QRect &contentRect, std::function<void(bool)> onPresentedChanged,
                  QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    std::function<void(bool)> m_onPresentedChanged;
};

// A one-point line in the separator colour that fades out towards both ends, with 8 points of
// padding on each side.
class SoftSeparator : public QWidget {
    Q_OBJECT
public:
    explicit SoftSeparator(QWidget *parent = nullptr);
    // The line's stops as (location, opacity of the separator colour).
    static QList<QPair<qreal, qreal>> stops();

protected:
    void paintEvent(QPaintEvent *event) override;
};
