#pragma once

#include "ui/kit/PaintedButton.h"

#include <functional>

class QLabel;

// One option of the write approval card: a title over a one-sentence subtitle, filled with the
// accent while it holds the card's selection. It reads as a radio button, checked while selected;
// the card moves the selection and the keyboard focus with it. A click, or a screen reader's
// press, reports at once through onSelect, whatever the selection is, and leaves the selection
// where it was.
class ApprovalOptionRowView : public PaintedButton {
    Q_OBJECT
public:
    ApprovalOptionRowView(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    std::function<void()> onSelect;

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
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
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    void setHovering(bool hovering) override;
    // The card reads the keys: arrows move its selection, Return decides by it.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // A click decides; only the card checks a row.
    void nextCheckState() override {}

private:
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
};
