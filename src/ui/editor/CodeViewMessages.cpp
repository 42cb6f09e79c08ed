// The code view's message views: one per line that carries messages, placed beside the line, and
// the bands painted under those lines.
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

void CodeView::updateMessages(const LocatedMessages &messages)
{
    retractMessages();
    for (const LocatedMessage &located : messages) {
        const qint64 line = located.location.line;
        const LineMap::Entry *entry = m_delegate->lineMap.entry(line);
        if (!entry || !entry->info)
            continue;
        LineInfo info = *entry->info;
        if (!info.messages) {
            info.messages = LineInfo::MessageBundle{QUuid::createUuid(), {located.value}};
        } else {
            auto same = std::find_if(info.messages->messages.begin(), info.messages->messages.end(),
                                     [&](const EditorMessage &m) { return m.id == located.value.id; });
            if (same != info.messages->messages.end())
                *same = located.value;
            else
                info.messages->messages.push_back(located.value);
        }
        const LineInfo::MessageBundle bundle = *info.messages;
        m_delegate->lineMap.setLineInfo(std::move(info), line);
        addMessageView(bundle, line);
    }
    m_lastMessages = messages;
    viewport()->update();
}

void CodeView::retractMessages()
{
    LineMap &map = m_delegate->lineMap;
    for (qint64 line = 0; line < map.count(); ++line) {
        const LineMap::Entry *entry = map.entry(line);
        if (entry && entry->info && entry->info->messages) {
            LineInfo info = *entry->info;
            info.messages.reset();
            map.setLineInfo(std::move(info), line);
            invalidateLines(LineRange{line, line + 1});
        }
    }
    removeMessageViews(std::nullopt);
}

void CodeView::addMessageView(const LineInfo::MessageBundle &bundle, qint64 line)
{
    if (!m_delegate->lineMap.entry(line))
        return;
    removeMessageViews(std::vector<QUuid>{bundle.id});
    if (bundle.messages.empty())
        return;
    const MessageTheme messageTheme = standardMessageTheme();
    QColor background = m_theme.backgroundColour();
    background.setAlpha(255);
    auto *view = new MessageContainerView(bundle.messages, messageTheme, background, m_theme.fontSize(),
                                          MessageGeometry{}, viewport());
    view->hide();
    MessageInfo info;
    info.view = view;
    info.colour = messageTheme(groupMessagesByCategory(bundle.messages).front().first).colour;
    if (bundle.messages.size() == 1)
        info.telescope = bundle.messages.front().telescope;
    m_messageViews.insert(bundle.id, info);
    invalidateLines(LineRange{line, line + 1});
    schedulePlaceMessageViews();
}

void CodeView::removeMessageViews(const std::optional<std::vector<QUuid>> &ids)
{
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_messageViews.keys();
    for (const QUuid &id : keys) {
        auto it = m_messageViews.find(id);
        if (it == m_messageViews.end())
            continue;
        delete it->view;
        m_messageViews.erase(it);
    }
}

void CodeView::invalidateMessageViews(const std::optional<std::vector<QUuid>> &ids)
{
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_messageViews.keys();
    for (const QUuid &id : keys) {
        auto it = m_messageViews.find(id);
        if (it == m_messageViews.end())
            continue;
        it->invalidated = true;
        if (it->view)
            it->view->invalidate();
    }
    viewport()->update();
}

void CodeView::collapseMessageViews()
{
    for (MessageInfo &info : m_messageViews) {
        if (info.view && info.view->isExpanded())
            info.view->setExpanded(false);
    }
}


void CodeView::drawMessageBands(QPainter &painter, const std::vector<VisibleLine> &lines) const
{
    for (const VisibleLine &visible : lines) {
        const std::optional<LineInfo::MessageBundle> bundle = m_delegate->messageBundle(visible.line);
        if (!bundle || !m_messageViews.contains(bundle->id))
            continue;
        const MessageInfo &info = m_messageViews[bundle->id];
        QColor colour = info.invalidated ? SystemColors::current(NamedTint::messageInvalidated, this) : info.colour;
        colour.setAlphaF(0.1f);
        int height = visible.height;
        if (info.telescope && !info.invalidated) {
            const qint64 last = std::min<qint64>(visible.line + *info.telescope, qint64(m_lineLayouts.size()) - 1);
            height = lineTop(last + 1) - lineTop(visible.line);
        }
        painter.fillRect(QRect(0, visible.top, viewport()->width(), height), colour);
    }
}

void CodeView::schedulePlaceMessageViews()
{
    if (m_messagePlacementPending)
        return;
    m_messagePlacementPending = true;
    QTimer::singleShot(0, this, [view = QPointer<CodeView>(this)] {
        if (!view)
            return;
        view->m_messagePlacementPending = false;
        view->placeMessageViews();
    });
}

void CodeView::placeMessageViews()
{
    if (m_messageViews.isEmpty())
        return;
    QSet<QUuid> shown;
    const int text = textWidth();
    for (const VisibleLine &visible : visibleLines()) {
        const std::optional<LineInfo::MessageBundle> bundle = m_delegate->messageBundle(visible.line);
        if (!bundle || !m_messageViews.contains(bundle->id))
            continue;
        MessageContainerView *view = m_messageViews[bundle->id].view;
        if (!view)
            continue;
        const QTextBlock block = m_storage->document()->findBlockByNumber(int(visible.line));
        const QTextLine first = block.layout()->lineAt(0);
        const int right = m_viewLayout.wrapText ? gutterWidth() + text - lineFragmentPadding : viewport()->width();
        const qreal used = first.isValid() ? first.naturalTextWidth() : 0;
        const qreal available = m_viewLayout.wrapText ? text - 2 * lineFragmentPadding - used
                                                      : viewport()->width() - (textOriginX() + used);
        MessageGeometry geometry;
        geometry.lineWidth = std::max<qreal>(available, 60);
        geometry.lineHeight = m_rowHeight;
        geometry.popupWidth = (std::min(text, viewport()->width()) - 20) * 0.75;
        geometry.popupOffset = visible.height + 2;
        view->setMessageGeometry(geometry);
        view->placeAt(right, visible.top);
        view->show();
        shown.insert(bundle->id);
    }
    for (auto it = m_messageViews.begin(); it != m_messageViews.end(); ++it) {
        if (!shown.contains(it.key()) && it->view)
            it->view->hide();
    }
}
