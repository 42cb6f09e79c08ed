#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// One option of the write approval card: a title over a one-sentence subtitle, filled with the
// accent while it holds the keyboard selection. A click reports at once through onSelect,
// whatever the keyboard selection is.
class ApprovalOptionRowView : public QWidget {
    Q_OBJECT
public:
    ApprovalOptionRowView(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    std::function<void()> onSelect;

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_isHovering; }
    QString title() const;
    QString subtitle() const;
    // The fill, title and subtitle colours of a state.
    struct Colors {
        QColor background;
        QColor title;
        QColor subtitle;
    };
    static Colors colors(bool selected, bool hovering, bool dark);
    void updateColors();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    bool m_isSelected = false;
    bool m_isHovering = false;
};
