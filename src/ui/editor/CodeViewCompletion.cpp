/*
 * Turns typing and the user's actions into requests to the language service, and the service's
 * answer into a panel whose outcome goes back to the host. A request is a coroutine that carries
 * the value m_attempt had when it started and compares it after its waits. Raising the counter is
 * therefore enough to stop an older request before it shows anything. The info action runs beside
 * this without the counter and guards itself only against the object's end.
 */
#include "ui/editor/CodeViewCompletion.h"

#include "ui/editor/CompletionPanel.h"
#include "ui/editor/EditorLogging.h"
#include "ui/editor/InfoPopover.h"
#include "ui/editor/TextBoundaries.h"

#include "platform/OwnedSleep.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

CodeViewCompletion::CodeViewCompletion(CompletionHost &host, QWidget *view)
    : m_host(host), m_view(view), m_panel(new CompletionPanel)
{
    // The lambda is not a coroutine itself: it hands on the task of sleepUnlessGone, so no
    // suspended frame reads its capture later.
    clock = [this](std::chrono::milliseconds duration) { return sleepUnlessGone(this, duration); };
}

CodeViewCompletion::~CodeViewCompletion()
{
    // The panel is created without a parent, so it is deleted here. The pop-over is held through a
    // QPointer, which reads null if it has already been destroyed.
    delete m_panel;
    if (m_infoPopover)
        m_infoPopover->close();
}

// Walks back from the start of the selection, clamped to the text. In "let foo" with the caret at
// 7 it stops at the space and gives {4, 3}; with no word before the caret the range is empty.
CharacterRange CodeViewCompletion::wordRangeBeforeInsertionPoint() const
{
    const QString &text = m_host.completionText();
    const qint64 end = std::clamp<qint64>(m_host.completionSelection().location, 0, text.size());
    qint64 start = end;
    while (start > 0 && TextBoundaries::isWordCharacter(text.at(start - 1)))
        --start;
    return {start, end - start};
}

// Looks at the one unit before the selection's start. Half of a surrogate pair is no whole
// character, so it never counts as a trigger.
std::optional<QChar> CodeViewCompletion::triggerCharacter() const
{
    const std::shared_ptr<EditorLanguageService> service = m_host.completionService();
    if (!service)
        return std::nullopt;
    const QString &text = m_host.completionText();
    const qint64 location = m_host.completionSelection().location;
    if (location < 1 || location > text.size())
        return std::nullopt;
    const QChar c = text.at(location - 1);
    if (c.isSurrogate())
        return std::nullopt;
    const std::vector<QChar> triggers = service->completionTriggerCharacters();
    if (std::find(triggers.begin(), triggers.end(), c) == triggers.end())
        return std::nullopt;
    return c;
}

// Uses its own test of letters, digits and underscore, not the one that
// wordRangeBeforeInsertionPoint walks by.
bool CodeViewCompletion::lastTypedCharacterIsWordCharacter() const
{
    const QString &text = m_host.completionText();
    const qint64 location = m_host.completionSelection().location;
    if (location - 1 < 0 || location > text.size())
        return false;
    const QChar c = text.at(location - 1);
    return !c.isSurrogate() && (c.isLetterOrNumber() || c == u'_');
}

// The request gets the number just raised, which makes those of earlier requests stale. Without a
// location, the caret is read after the waits, not now.
void CodeViewCompletion::startRequest(std::optional<qint64> location, std::optional<CompletionTrigger> trigger,
                                      bool shortWordWait)
{
    cancelRequest();
    requestCompletions(this, m_attempt, location, trigger, shortWordWait);
}

void CodeViewCompletion::completionAction()
{
    // Done before the panel is looked at, so that a late answer cannot reopen a panel this call
    // closes.
    cancelRequest();
    if (m_panel->isVisible()) {
        m_panel->close();
        return;
    }
    startRequest(std::nullopt, std::nullopt);
}

void CodeViewCompletion::dismiss()
{
    cancelRequest();
    if (m_panel->isVisible())
        m_panel->close();
}

// With the panel closed, typing "a" or "ab" starts a request with the short-word wait and "abc"
// one without it. Deleting back to "ab" only refreshes a panel that is open, and with no word left
// the panel closes.
void CodeViewCompletion::considerCompletion(bool oneCharacterAddition)
{
    cancelRequest();
    const CharacterRange range = wordRangeBeforeInsertionPoint();
    // Tested before the word: after a trigger that is no word character the word range is empty,
    // and the code below would close the panel instead of asking.
    if (const std::optional<QChar> trigger = triggerCharacter(); trigger && oneCharacterAddition) {
        startRequest(std::nullopt, CompletionTrigger::typed(*trigger));
        return;
    }
    if (range.length >= 1) {
        if (oneCharacterAddition && lastTypedCharacterIsWordCharacter())
            startRequest(range.end(), std::nullopt, range.length <= 2);
        else if (m_panel->isVisible())
            startRequest(range.end(), CompletionTrigger::incomplete());
        return;
    }
    if (m_panel->isVisible())
        m_panel->close();
}

bool CodeViewCompletion::handlePanelKey(int key)
{
    // A hidden panel claims nothing, so the same keys keep their editing meaning in the view.
    if (!m_panel->isVisible())
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Tab: m_panel->acceptSelection(); return true;
    case Qt::Key_Escape: m_panel->cancelCompletion(); return true;
    case Qt::Key_Down: m_panel->moveSelection(1); return true;
    case Qt::Key_Up: m_panel->moveSelection(-1); return true;
    default: return false;
    }
}

// Static, with its parameters copied into the coroutine frame, so it can resume after the object
// is gone; self must be tested after a wait before it is used.
QCoro::Task<void> CodeViewCompletion::requestCompletions(QPointer<CodeViewCompletion> self, quint64 attempt,
                                                         std::optional<qint64> location,
                                                         std::optional<CompletionTrigger> trigger, bool shortWordWait)
{
    auto cancelled = [&] { return !self || self->m_attempt != attempt; };
    // Applies only while the panel is hidden: a one- or two-letter word then waits 200 + 16 ms,
    // while an open panel is refreshed after 16 ms.
    if (shortWordWait && !self->m_panel->isVisible()) {
        const bool timeIsUp = co_await self->clock(std::chrono::milliseconds(200));
        if (!timeIsUp || cancelled())
            co_return; // a wait cut short by the next keystroke ends quietly
    }
    if (cancelled())
        co_return;
    // The shared pointer keeps the service alive across the waits below.
    const std::shared_ptr<EditorLanguageService> service = self->m_host.completionService();
    if (!service)
        co_return;
    try {
        const bool timeIsUp = co_await self->clock(std::chrono::milliseconds(16));
        if (!timeIsUp)
            co_return;
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        // Sent after the waits and before the question, so the service answers for the text as it
        // now stands.
        service->setDocumentText(self->m_host.completionText());
        const CompletionTrigger effective = trigger.value_or(
            self->m_panel->isVisible() ? CompletionTrigger::incomplete() : CompletionTrigger::standard());
        const qint64 at = location.value_or(self->m_host.completionSelection().location);
        const CompletionList list = co_await service->completions(at, effective);
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        // The word is measured again, because the answer may have taken a while to come.
        self->showCompletions(list, self->wordRangeBeforeInsertionPoint());
    } catch (const std::exception &error) {
        qCDebug(lcCodeActions, "Completion action failed: %s", error.what());
    }
}

void CodeViewCompletion::showCompletions(const CompletionList &list, CharacterRange range)
{
    // Keeps the width within 280 to 300: a view 400 wide gives 240, raised to 280; 480 gives 288;
    // 1000 gives 600, cut to 300.
    m_panel->preferredMaximumWidth = std::max(std::min(0.6 * m_view->width(), 300.0), 280.0);
    // Held weakly, so a panel left open does not keep the service alive; once it is gone there is
    // no display info.
    const std::weak_ptr<EditorLanguageService> service = m_host.completionService();
    m_panel->displayInfoProvider = [service](qint64 id) -> std::optional<CompletionDisplayInfo> {
        const std::shared_ptr<EditorLanguageService> alive = service.lock();
        return alive ? alive->displayInfo(id) : std::nullopt;
    };
    QPointer<CodeViewCompletion> self(this);
    m_panel->show(list, m_host.screenRectOfRange(range), [self](const CompletionProgress &progress) {
        if (self)
            self->handleProgress(progress);
    });
}

void CodeViewCompletion::handleProgress(const CompletionProgress &progress)
{
    switch (progress.kind) {
    case CompletionProgress::Kind::completion:
        // Cleared before closing, so that nothing close does can come back in through the handler.
        m_panel->progressHandler = nullptr;
        m_panel->close();
        // The proposal replaces the word before the insertion point, whatever range it carries.
        m_host.insertCompletion(progress.text, wordRangeBeforeInsertionPoint());
        break;
    case CompletionProgress::Kind::input:
        if (progress.event)
            m_host.forwardKey(progress.event.get());
        break;
    case CompletionProgress::Kind::cancel:
        m_panel->progressHandler = nullptr;
        m_panel->close();
        break;
    }
}

void CodeViewCompletion::infoAction()
{
    std::shared_ptr<EditorLanguageService> service = m_host.completionService();
    if (!service)
        return;
    QWidget *window = m_view->window();
    // A visible window 600 wide gives 450, and one 800 wide gives 600, cut to 500.
    const int width = window && window->isVisible() ? std::min(int(0.75 * window->width()), 500) : 187;
    runInfoAction(this, std::move(service), m_host.completionSelection(), width);
}

QCoro::Task<void> CodeViewCompletion::runInfoAction(QPointer<CodeViewCompletion> self,
                                                    std::shared_ptr<EditorLanguageService> service,
                                                    CharacterRange selection, int width)
{
    std::optional<InfoAnswer> answer;
    try {
        answer = co_await service->info(selection.location);
    } catch (const std::exception &error) {
        qCDebug(lcCodeActions, "Info action failed: %s", error.what());
        co_return;
    }
    if (!answer || !self)
        co_return;
    // The earlier pop-over is closed only now, so a failed or empty answer leaves it as it was.
    if (self->m_infoPopover)
        self->m_infoPopover->close();
    auto *popover = new InfoPopover(answer->view ? answer->view() : nullptr, width, self->m_view);
    self->m_infoPopover = popover;
    QWidget *window = self->m_view->window();
    if (!window || !window->isVisible())
        co_return;
    // Without an anchor from the service, the selection passed in when the action began is used,
    // not the present one.
    popover->showBelow(self->m_host.screenRectOfRange(answer->anchor.value_or(selection)));
}
