#include "ui/agent/AgentMessageListController.h"

#include "model/chat/AgentMessage.h"
#include "services/agent/AgentChatController.h"
#include "ui/agent/AgentErrorBanner.h"
#include "ui/agent/AgentMessageRowView.h"
#include "ui/agent/AppearEffect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

AgentMessageListController::AgentMessageListController(AgentChatController &chatController, QObject *parent)
    : QObject(parent), m_chatController(&chatController)
{
}

AgentMessageListController::~AgentMessageListController()
{
    // The view goes with the panel that holds it; one never placed goes here.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *AgentMessageListController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void AgentMessageListController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("AgentMessageList"));
    m_view = root;

    m_document = new QWidget;
    m_document->setObjectName(QStringLiteral("AgentMessageListDocument"));
    m_stack = new QVBoxLayout(m_document);
    m_stack->setContentsMargins(sideInset, topInset, sideInset, bottomSpace);
    m_stack->setSpacing(rowSpacing);
    // Rows lay out from the top; spare height stays under them.
    m_stack->addStretch(1);

    m_scrollView = new QScrollArea(root);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_document->setAutoFillBackground(false);
    m_scrollView->setWidget(m_document);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scrollView);

    QScrollBar *bar = m_scrollView->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &AgentMessageListController::handleScroll);
    // Content laid out after the list's own change: follow it to the end while sticking there.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (!m_userScrolledAway && !m_keepingViewInPlace)
            scrollToEnd();
    });
    observe();
}

void AgentMessageListController::observe()
{
    AgentChatController *chat = m_chatController;
    if (!chat)
        return;
    const auto messages = [this] { m_messagesPass.schedule(); };
    connect(chat, &AgentChatController::messagesChanged, this, messages);
    connect(chat, &AgentChatController::messageContentChanged, this, [this] {
        m_rowsOutdated = true;
        m_messagesPass.schedule();
    });
    connect(chat, &AgentChatController::isStreamingChanged, this, messages);
    connect(chat, &AgentChatController::streamingPartsChanged, this,
            [this] { m_streamingPass.schedule(); });
    const auto banner = [this] { m_errorPass.schedule(); };
    connect(chat, &AgentChatController::errorChanged, this, banner);
    connect(chat, &AgentChatController::saveFailureChanged, this, banner);
}

bool AgentMessageListController::canAppend(const QList<QUuid> &ids) const
{
    // Only the first ids are compared: the rows shown are taken to match the start of the list.
    return ids.size() >= m_renderedMessageIds.size()
           && (ids.isEmpty() || m_renderedMessageIds.isEmpty() || ids.first() == m_renderedMessageIds.first());
}

void AgentMessageListController::renderMessages()
{
    if (!m_chatController || !m_view)
        return;
    m_suppressScrollTracking = true;
    const QList<std::shared_ptr<AgentMessage>> messages = m_chatController->messages();
    QList<QUuid> ids;
    for (const auto &message : messages)
        ids.append(message->id());

    // Many rows at once (a chat shown, a rebuild) are made out of sight and laid out together,
    // not each one as it arrives.
    const bool bulk = ids.size() - m_renderedMessageIds.size() > 1 || !canAppend(ids) || m_rowsOutdated;
    if (bulk)
        m_document->hide();
    if (!canAppend(ids) || std::exchange(m_rowsOutdated, false)) {
        rebuild(messages);
    } else if (m_renderedMessageIds.isEmpty() && !m_streamingRow) {
        showNewestFirst(messages, true);
    } else {
        for (qsizetype i = m_renderedMessageIds.size(); i < messages.size(); ++i) {
            const std::shared_ptr<AgentMessage> &message = messages[i];
            const bool assistant = message->role() == AgentMessageRole::assistant;
            if (assistant && m_streamingRow) {
                // The live row becomes the stored answer's row where it stands.
                AgentMessageRowView *row = m_streamingRow;
                m_streamingRow = nullptr;
                row->finishStreaming(message->content(), message->createdAt(), message->feedback());
                wireActions(row, message->id());
                // It now counts among the message rows, in front of a banner shown after it.
                m_rows.append(row);
                makeNewestAnswer(row);
            } else {
                AgentMessageRowView *row = makeRow(message);
                appendRow(row, true);
                if (assistant)
                    makeNewestAnswer(row);
            }
            m_renderedMessageIds.append(message->id());
        }
    }

    if (m_chatController->isStreaming() && !m_streamingRow) {
        m_userScrolledAway = false;
        auto *row = AgentMessageRowView::makeStreamingRow();
        appendView(row);
        AppearEffect::animate(row, rowSlideDistance, rowAppearMilliseconds);
        m_streamingRow = row;
        row->updateStreamingParts(m_chatController->streamingParts());
    } else if (!m_chatController->isStreaming()) {
        removeStreamingRow();
    }
    if (bulk) {
        m_document->show();
        // Laid out before the first frame, which then shows the end where it stands, not the rows
        // squeezed into the size they had while hidden.
        m_stack->activate();
        QEvent layoutRequest(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scrollView, &layoutRequest);
    }
    scrollToBottomIfNeeded();
}

void AgentMessageListController::makeNewestAnswer(AgentMessageRowView *row)
{
    if (m_lastAssistantRow && m_lastAssistantRow != row)
        m_lastAssistantRow->setActionBarAlwaysVisible(false);
    row->setActionBarAlwaysVisible(true);
    m_lastAssistantRow = row;
}

void AgentMessageListController::rebuild(const QList<std::shared_ptr<AgentMessage>> &messages)
{
    removeStreamingRow();
    clearStack();
    m_renderedMessageIds.clear();
    m_lastAssistantRow = nullptr;
    showNewestFirst(messages, false);
}

void AgentMessageListController::showNewestFirst(const QList<std::shared_ptr<AgentMessage>> &messages, bool animated)
{
    // A long chat opens at its end: the rows that fill the view come first, the rest later.
    const QWidget *viewport = m_scrollView->viewport();
    const int rowWidth = std::max(1, viewport->width() - 2 * sideInset);
    QList<AgentMessageRowView *> made;
    qsizetype first = messages.size();
    for (int filled = 0; first > 0 && filled < viewport->height();) {
        AgentMessageRowView *row = makeRow(messages[--first]);
        filled += row->hasHeightForWidth() ? row->heightForWidth(rowWidth) : row->sizeHint().height();
        made.prepend(row);
    }
    m_olderMessages = messages.mid(0, first);
    for (AgentMessageRowView *row : std::as_const(made))
        appendRow(row, animated);
    for (auto row = made.crbegin(); row != made.crend(); ++row) {
        if ((*row)->role() == AgentMessageRole::assistant) {
            makeNewestAnswer(*row);
            break;
        }
    }
    for (const auto &message : messages)
        m_renderedMessageIds.append(message->id());
    if (!m_olderMessages.isEmpty())
        m_olderRowsPass.schedule();
}

void AgentMessageListController::makeOlderRows()
{
    if (m_olderMessages.isEmpty() || !m_view)
        return;
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    const int belowView = bar->maximum() - bar->value();
    QElapsedTimer clock;
    clock.start();
    do {
        const std::shared_ptr<AgentMessage> message = m_olderMessages.takeLast();
        AgentMessageRowView *row = makeRow(message);
        prependRow(row);
        if (!m_lastAssistantRow && message->role() == AgentMessageRole::assistant)
            makeNewestAnswer(row);
    } while (!m_olderMessages.isEmpty() && clock.elapsed() < olderRowsPassMilliseconds);

    // The rows went in above what is in view, which stays where it is. Only this scroll is
    // passed over: the user may scroll between the passes.
    m_keepingViewInPlace = true;
    m_stack->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scrollView, &layoutRequest);
    bar->setValue(bar->maximum() - belowView);
    m_keepingViewInPlace = false;
    if (!m_olderMessages.isEmpty())
        m_olderRowsPass.schedule();
}

void AgentMessageListController::prependRow(AgentMessageRowView *row)
{
    // The first row gets one in front of it: a question stands a little further from it.
    if (!m_rows.isEmpty() && m_rows.first()->role() == AgentMessageRole::user)
        m_stack->insertSpacing(0, userRowSpacing - rowSpacing);
    m_stack->insertWidget(0, row);
    row->show();
    m_rows.prepend(row);
}

AgentMessageRowView *AgentMessageListController::makeRow(const std::shared_ptr<AgentMessage> &message)
{
    auto *row = new AgentMessageRowView(message->role(), message->content(), message->createdAt(), message->feedback());
    wireActions(row, message->id());
    return row;
}

void AgentMessageListController::wireActions(AgentMessageRowView *row, const QUuid &id)
{
    QPointer<AgentMessageListController> self(this);
    row->onRetry = [self, id] {
        if (self && self->m_chatController)
            self->m_chatController->retry(id);
    };
    row->onFeedbackChanged = [self, id](std::optional<AgentMessageFeedback> feedback) {
        if (self && self->m_chatController)
            self->m_chatController->setFeedback(feedback, id);
    };
}

void AgentMessageListController::appendRow(AgentMessageRowView *row, bool animated)
{
    // A user message stands a little further from what precedes it.
    if (row->role() == AgentMessageRole::user && m_stack->count() > 1)
        m_stack->insertSpacing(m_stack->count() - 1, userRowSpacing - rowSpacing);
    appendView(row);
    m_rows.append(row);
    if (animated)
        AppearEffect::animate(row, rowSlideDistance, rowAppearMilliseconds);
}

void AgentMessageListController::appendView(QWidget *view)
{
    // In front of the trailing stretch.
    m_stack->insertWidget(m_stack->count() - 1, view);
    view->show();
}

template <typename View>
void AgentMessageListController::removeArrangedView(View *&view)
{
    if (!view)
        return;
    m_stack->removeWidget(view);
    delete view;
    view = nullptr;
}

void AgentMessageListController::removeStreamingRow()
{
    removeArrangedView(m_streamingRow);
}

void AgentMessageListController::clearStack()
{
    // Everything goes, the banner too; the trailing stretch is made again.
    while (QLayoutItem *item = m_stack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_stack->addStretch(1);
    m_rows.clear();
    m_olderMessages.clear();
    m_lastAssistantRow = nullptr;
    m_errorBanner = nullptr;
}

void AgentMessageListController::refreshStreamingRow()
{
    if (!m_chatController || !m_view)
        return;
    m_suppressScrollTracking = true;
    if (m_streamingRow)
        m_streamingRow->updateStreamingParts(m_chatController->streamingParts());
    scrollToBottomIfNeeded();
}

void AgentMessageListController::updateErrorBanner()
{
    if (!m_chatController || !m_view)
        return;
    // The turn's error, and below it what the store could not save.
    QStringList lines;
    if (const std::optional<QString> error = m_chatController->error())
        lines.append(*error);
    if (const std::optional<QString> failure = m_chatController->saveFailure())
        lines.append(tr("The chat could not be saved: %1. It is kept and written again with the next message.").arg(*failure));
    removeArrangedView(m_errorBanner);
    if (lines.isEmpty())
        return;
    m_errorBanner = new AgentErrorBanner(lines.join(u'\n'));
    appendView(m_errorBanner);
    AppearEffect::animate(m_errorBanner, 0, bannerAppearMilliseconds);
    scrollToBottomIfNeeded();
}

bool AgentMessageListController::isNearBottom(int threshold) const
{
    const QScrollBar *bar = m_scrollView->verticalScrollBar();
    return bar->maximum() - bar->value() <= threshold;
}

void AgentMessageListController::handleScroll()
{
    if (!m_suppressScrollTracking && !m_keepingViewInPlace)
        m_userScrolledAway = !isNearBottom(nearBottomThreshold);
}

void AgentMessageListController::scrollToBottomIfNeeded()
{
    if (m_userScrolledAway) {
        m_suppressScrollTracking = false;
        return;
    }
    m_stack->activate();
    scrollToEnd();
}

void AgentMessageListController::scrollToEnd()
{
    m_suppressScrollTracking = true;
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    bar->setValue(bar->maximum());
    m_scrollTrackingResume.schedule();
}
