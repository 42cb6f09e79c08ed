#pragma once

#include <QWidget>

class QLabel;

// The conversation's last failure at the end of the message list: a tinted card with an alert
// symbol, "Something went wrong" and the error text on at most three lines. It has no close
// control; the list removes it when the error is cleared or replaced.
class AgentErrorBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 14;
    static constexpr int iconContainerSide = 30;
    static constexpr int minimumHeight = 54;
    static constexpr int maximumMessageLines = 3;

    explicit AgentErrorBanner(const QString &message, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    // The text as shown: at most three lines, the last cut with an ellipsis.
    QString shownMessage() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int messageWidth(int bannerWidth) const;
    void layoutLabels();

    QString m_message;
    QLabel *m_title;
    QLabel *m_body;
};
