#pragma once

#include "platform/CoalescedCall.h"
#include "ui/editor/LineMap.h"
#include "ui/editor/MessageViews.h"
#include "ui/editor/VisibleLine.h"
#include "ui/editor/language/EditorMessage.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <vector>

class CodeStorageDelegate;
class QPainter;
class Theme;

// The views and placement record of one line that carries messages.
struct MessageInfo {
    QPointer<MessageContainerView> view;
    std::optional<qint64> telescope;
    QColor colour;
    bool invalidated = false;
};

// Where a line's message view goes: its right edge in viewport coordinates, and its sizes.
struct MessageSlot {
    int right = 0;
    MessageGeometry geometry;
};

// What the message part asks of the text view it serves.
class MessageHost {
public:
    virtual ~MessageHost() = default;
    virtual const Theme &theme() const = 0;
    // The lines in sight, laid out, top to bottom.
    virtual std::vector<VisibleLine> visibleLines() const = 0;
    // The content y of a line's first row; the line count gives the end of the text.
    virtual int lineTop(qint64 line) const = 0;
    virtual MessageSlot messageSlot(const VisibleLine &line) const = 0;
    // A line gained or lost its messages: its first row leaves room for them, or no longer does.
    virtual void messagesOfLineChanged(qint64 line) = 0;
};

// The code view's messages: one message view per line that carries messages, placed beside the
// line's first row, and the tinted bands under those lines. The bundles live in the line map.
class CodeViewMessages {
public:
    // viewport holds the message views; host and delegate must outlive this object.
    CodeViewMessages(MessageHost &host, CodeStorageDelegate &delegate, QWidget *viewport);
    ~CodeViewMessages();
    CodeViewMessages(const CodeViewMessages &) = delete;
    CodeViewMessages &operator=(const CodeViewMessages &) = delete;

    // Replaces every message by these.
    void update(const LocatedMessages &messages);
    const LocatedMessages &lastMessages() const { return m_lastMessages; }
    const QHash<QUuid, MessageInfo> &views() const { return m_views; }
    bool isEmpty() const { return m_views.isEmpty(); }
    // Greys the views of these bundles (all without ids) until the messages are replaced.
    void invalidate(const std::optional<std::vector<QUuid>> &ids);
    // Collapses the expanded views on the next turn.
    void scheduleCollapse() { m_collapse.schedule(); }
    // Places the views beside their lines on the next turn.
    void schedulePlacement() { m_placement.schedule(); }
    void drawBands(QPainter &painter, const std::vector<VisibleLine> &lines) const;

private:
    void retract();
    void addView(const LineInfo::MessageBundle &bundle, qint64 line);
    void removeViews(const std::optional<std::vector<QUuid>> &ids);
    void collapse();
    void place();

    MessageHost &m_host;
    CodeStorageDelegate &m_delegate;
    QWidget *m_viewport;
    LocatedMessages m_lastMessages;
    QHash<QUuid, MessageInfo> m_views;
    CoalescedCall m_placement;
    CoalescedCall m_collapse;
};
