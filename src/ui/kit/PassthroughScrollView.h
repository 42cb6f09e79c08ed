#pragma once

#include <QScrollArea>

// A scroll area that hands the wheel to its parent unless it has something to scroll: with
// scrolling disabled always, otherwise while its content is at most 1 point taller than the
// visible area. A growing text input inside a scrolling list keeps the list scrollable this way.
class PassthroughScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit PassthroughScrollView(QWidget *parent = nullptr);

    bool isScrollingEnabled() const { return m_scrollingEnabled; }
    void setScrollingEnabled(bool enabled) { m_scrollingEnabled = enabled; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_scrollingEnabled = true;
};
