#include "ui/kit/ViewStyle.h"

#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QEvent>

namespace {

// Sets its widget's text colour again on each palette change, which a live appearance switch sends,
// and when the widget moves into a window, whose appearance may differ from the application's.
class TextColorFollower : public QObject {
public:
    TextColorFollower(QWidget *widget, SystemColor role) : QObject(widget), m_widget(widget), m_role(role)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Setting the same colours again sends no further change, so this settles at once.
        if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply() { ViewStyle::setTextColor(m_widget, SystemColors::current(m_role, m_widget)); }

    QWidget *m_widget;
    SystemColor m_role;
};

} // namespace

QFont ViewStyle::font(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont ViewStyle::font(TextStyle style)
{
    struct Size {
        int pixelSize;
        QFont::Weight weight;
    };
    static constexpr Size sizes[] = {
        {26, QFont::Normal}, // largeTitle
        {22, QFont::Normal}, // title
        {17, QFont::Normal}, // title2
        {15, QFont::Normal}, // title3
        {13, QFont::Bold},   // headline
        {13, QFont::Normal}, // body
        {12, QFont::Normal}, // callout
        {11, QFont::Normal}, // subheadline
        {10, QFont::Normal}, // footnote
        {10, QFont::Normal}, // caption
        {10, QFont::Normal}, // caption2
    };
    const Size &size = sizes[int(style)];
    return font(size.pixelSize, size.weight);
}

void ViewStyle::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void ViewStyle::followTextColor(QWidget *widget, SystemColor role)
{
    for (QObject *child : widget->children())
        if (auto *follower = dynamic_cast<TextColorFollower *>(child))
            delete follower;
    new TextColorFollower(widget, role);
}

void ViewStyle::setClearBase(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

void ViewStyle::setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(color.alpha() > 0);
}
