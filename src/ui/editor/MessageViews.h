#pragma once

#include "ui/editor/language/EditorMessage.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

// Sizes of one line's message view, replaced once the line is laid out.
struct MessageGeometry {
    qreal lineWidth = 100;
    qreal lineHeight = 15;
    qreal popupWidth = 300;
    qreal popupOffset = 16;
    bool operator==(const MessageGeometry &) const = default;
};

struct MessagePresentation {
    QColor colour;
    QIcon icon; // null when there is no symbol
};
using MessageTheme = std::function<MessagePresentation(MessageCategory)>;

// Green, red, orange, yellow and cyan with their category symbols.
MessageTheme standardMessageTheme();

// The collapsed tab: count, one icon per category, and the leading message's summary.
class MessageInlineView : public QWidget {
    Q_OBJECT
public:
    MessageInlineView(std::vector<EditorMessage> messages, MessageTheme theme, QColor background, bool invalidated,
                      QWidget *parent = nullptr);
    bool invalidated = false;
    // The width the tab would like: count, icons and summary.
    int preferredWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<EditorMessage> m_messages;
    MessageTheme m_theme;
    QColor m_background;
};

// The expanded view: one row per category listing its messages' summaries and descriptions.
class MessagePopupView : public QWidget {
    Q_OBJECT
public:
    MessagePopupView(const std::vector<EditorMessage> &messages, const MessageTheme &theme, bool invalidated,
                     int maximumWidth, QWidget *parent = nullptr);
};

// One line's message view: collapsed it shows the tab, a click expands it into the pop-up below
// the line. Its right edge stays where the code view puts it.
class MessageContainerView : public QWidget {
    Q_OBJECT
public:
    MessageContainerView(std::vector<EditorMessage> messages, MessageTheme theme, QColor background, qreal fontSize,
                         MessageGeometry geometry, QWidget *parent = nullptr);

    const std::vector<EditorMessage> &messages() const { return m_messages; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isInvalidated() const { return m_invalidated; }
    // Greys the views until the messages are replaced.
    void invalidate();
    const MessageGeometry &messageGeometry() const { return m_geometry; }
    void setMessageGeometry(const MessageGeometry &geometry);
    MessageInlineView *inlineView() const { return m_inline; }
    MessagePopupView *popupView() const { return m_popup; }
    // Places the view with its top-right corner at the point (parent coordinates).
    void placeAt(int right, int top);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showPopup();
    void resizeToContent();

    std::vector<EditorMessage> m_messages;
    MessageTheme m_theme;
    QColor m_background;
    qreal m_fontSize;
    MessageGeometry m_geometry;
    bool m_invalidated = false;
    bool m_expanded = false;
    MessageInlineView *m_inline;
    MessagePopupView *m_popup = nullptr;
    int m_right = 0;
    int m_top = 0;
};
