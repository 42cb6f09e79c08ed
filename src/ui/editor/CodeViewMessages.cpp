/*
 * Turns located messages into bundles stored in the line map, with one view per bundle and a
 * tinted band behind each line that has one. A new set first clears the old bundles and views,
 * then writes each bundle into the map and builds its view under the bundle's id. That id is the
 * link from a visible line to its record, both for placing and for painting. Views are created
 * hidden; a scheduled pass later asks the host which lines are in sight, places the views there
 * and hides the others.
 */
#include "ui/editor/CodeViewMessages.h"

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/Theme.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

CodeViewMessages::CodeViewMessages(MessageHost &host, CodeStorageDelegate &delegate, QWidget *viewport)
    : m_host(host), m_delegate(delegate), m_viewport(viewport), m_placement([this] { place(); }),
      m_collapse([this] { collapse(); })
{
}

CodeViewMessages::~CodeViewMessages() = default;

void CodeViewMessages::update(const LocatedMessages &messages)
{
    // Has to come first: a bundle left in the map would be taken below as the line's current one,
    // and the new messages would be added to it.
    retract();
    for (const LocatedMessage &located : messages) {
        const qint64 line = located.location.line;
        const LineInfo *current = m_delegate.lineInfo(line);
        if (!current)
            continue;
        // The edit is made on a copy and handed back through setLineInfo, so the map's own entry
        // is not changed behind its back.
        LineInfo info = *current;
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
        // Copied before info is moved into the map, because addView still needs the bundle.
        const LineInfo::MessageBundle bundle = *info.messages;
        m_delegate.lineMap.setLineInfo(std::move(info), line);
        addView(bundle, line);
    }
    m_lastMessages = messages;
    m_viewport->update();
}

void CodeViewMessages::retract()
{
    LineMap &map = m_delegate.lineMap;
    for (qint64 line = 0; line < map.count(); ++line) {
        const LineMap::Entry *entry = map.entry(line);
        if (entry && entry->info && entry->info->messages) {
            LineInfo info = *entry->info;
            // Only the bundle is dropped; the rest of the line's info is written back as it was.
            info.messages.reset();
            map.setLineInfo(std::move(info), line);
            m_host.messagesOfLineChanged(line);
        }
    }
    removeViews(std::nullopt);
}

void CodeViewMessages::addView(const LineInfo::MessageBundle &bundle, qint64 line)
{
    if (!m_delegate.lineMap.entry(line))
        return;
    // Several messages on one line bring the same bundle here again, each time with more messages,
    // so its earlier view is replaced.
    removeViews(std::vector<QUuid>{bundle.id});
    if (bundle.messages.empty())
        return;
    const MessageTheme messageTheme = standardMessageTheme();
    const Theme &theme = m_host.theme();
    QColor background = theme.backgroundColour();
    background.setAlpha(255);
    auto *view = new MessageContainerView(bundle.messages, messageTheme, background, theme.fontSize(),
                                          MessageGeometry{}, m_viewport);
    view->hide();
    MessageInfo info;
    info.view = view;
    info.colour = messageTheme(groupMessagesByCategory(bundle.messages).front().first).colour;
    // Only a lone message stretches the band over further lines; with two or more the band stays
    // on the line itself.
    if (bundle.messages.size() == 1)
        info.telescope = bundle.messages.front().telescope;
    m_views.insert(bundle.id, info);
    m_host.messagesOfLineChanged(line);
    schedulePlacement();
}

void CodeViewMessages::removeViews(const std::optional<std::vector<QUuid>> &ids)
{
    // The keys are a copy, so erasing from the hash inside the loop does not disturb the
    // iteration.
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_views.keys();
    for (const QUuid &id : keys) {
        auto it = m_views.find(id);
        if (it == m_views.end())
            continue;
        delete it->view;
        m_views.erase(it);
    }
}

void CodeViewMessages::invalidate(const std::optional<std::vector<QUuid>> &ids)
{
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_views.keys();
    for (const QUuid &id : keys) {
        auto it = m_views.find(id);
        if (it == m_views.end())
            continue;
        it->invalidated = true;
        if (it->view)
            it->view->invalidate();
    }
    m_viewport->update();
}

void CodeViewMessages::collapse()
{
    for (MessageInfo &info : m_views) {
        if (info.view && info.view->isExpanded())
            info.view->setExpanded(false);
    }
}

void CodeViewMessages::drawBands(QPainter &painter, const std::vector<VisibleLine> &lines) const
{
    for (const VisibleLine &visible : lines) {
        const std::optional<LineInfo::MessageBundle> bundle = m_delegate.messageBundle(visible.line);
        if (!bundle || !m_views.contains(bundle->id))
            continue;
        const MessageInfo &info = m_views[bundle->id];
        QColor colour = info.invalidated ? SystemColors::current(NamedTint::messageInvalidated, m_viewport) : info.colour;
        colour.setAlphaF(0.1f);
        int height = visible.height;
        if (info.telescope && !info.invalidated) {
            const qint64 last = std::min<qint64>(visible.line + *info.telescope, m_delegate.lineMap.count() - 1);
            height = m_host.lineTop(last + 1) - m_host.lineTop(visible.line);
        }
        painter.fillRect(QRect(0, visible.top, m_viewport->width(), height), colour);
    }
}

void CodeViewMessages::place()
{
    if (m_views.isEmpty())
        return;
    QSet<QUuid> shown;
    for (const VisibleLine &visible : m_host.visibleLines()) {
        const std::optional<LineInfo::MessageBundle> bundle = m_delegate.messageBundle(visible.line);
        if (!bundle || !m_views.contains(bundle->id))
            continue;
        MessageContainerView *view = m_views[bundle->id].view;
        if (!view)
            continue;
        const MessageSlot slot = m_host.messageSlot(visible);
        view->setMessageGeometry(slot.geometry);
        view->placeAt(slot.right, visible.top);
        view->show();
        shown.insert(bundle->id);
    }
    // Views not met among the visible lines are hidden, or they would stay where an earlier pass
    // put them.
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (!shown.contains(it.key()) && it->view)
            it->view->hide();
    }
}
