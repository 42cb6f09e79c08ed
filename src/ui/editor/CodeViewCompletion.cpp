// The code view's language service and what it offers while typing: completion and info.
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CompletionPanel.h"
#include "ui/editor/EditorLogging.h"
#include "ui/editor/InfoPopover.h"
#include "ui/editor/TextBoundaries.h"

#include <QTimer>

// language service

std::shared_ptr<EditorLanguageService> CodeView::languageService() const
{
    return m_delegate->language.languageService;
}

void CodeView::setLanguage(const EditorLanguage &language)
{
    const EditorLanguage old = m_language;
    m_language = language;
    if (old == language)
        return;
    runLanguageChange(this, old, language);
}

QCoro::Task<void> CodeView::startLanguageService()
{
    disconnect(m_diagnosticsConnection);
    disconnect(m_eventsConnection);
    std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        co_return;
    QPointer<CodeView> self(this);
    auto locationService = std::make_shared<CodeStorageDelegate::LineMapLocationService>(m_delegate);
    co_await service->openDocument(string(), locationService);
    if (!self)
        co_return;
    auto apply = [self](const LocatedMessages &messages) {
        if (!self)
            return;
        if (self->setMessages)
            self->setMessages(messages);
        self->updateMessages(messages);
    };
    m_diagnosticsConnection = connect(service.get(), &EditorLanguageService::diagnosticsChanged, this, apply);
    m_eventsConnection = connect(service.get(), &EditorLanguageService::event, this, [self](const ServiceEvent &event) {
        if (!self || event.tokensAvailable.isEmpty())
            return;
        CodeStorageDelegate *delegate = self->m_delegate;
        delegate->requestSemanticTokens(event.tokensAvailable, delegate->language.languageService, self->m_storage);
    });
    apply(service->diagnostics());
    emit languageServiceStarted();
}

QCoro::Task<void> CodeView::runStartLanguageService(QPointer<CodeView> view, QString languageName)
{
    try {
        co_await view->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to start language service for %s: %s", qPrintable(languageName), error.what());
    }
}

QCoro::Task<void> CodeView::runLanguageChange(QPointer<CodeView> view, EditorLanguage oldLanguage,
                                              EditorLanguage newLanguage)
{
    try {
        co_await view->m_delegate->changeLanguage(newLanguage, view->m_storage);
        if (view)
            co_await view->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to change language from %s to %s: %s", qPrintable(oldLanguage.name),
                qPrintable(view ? view->m_language.name : newLanguage.name), error.what());
    }
    if (view) {
        QTimer::singleShot(0, view, [view] {
            if (view)
                view->invalidateLayout();
        });
    }
}

// completion

CharacterRange CodeView::wordRangeBeforeInsertionPoint() const
{
    const QString &text = string();
    const qint64 end = std::clamp<qint64>(selectedRange().location, 0, text.size());
    qint64 start = end;
    while (start > 0 && TextBoundaries::isWordCharacter(text.at(start - 1)))
        --start;
    return {start, end - start};
}

std::optional<QChar> CodeView::completionTriggerCharacter() const
{
    const std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        return std::nullopt;
    const qint64 location = selectedRange().location;
    if (location < 1 || location > string().size())
        return std::nullopt;
    const QChar c = string().at(location - 1);
    if (c.isSurrogate())
        return std::nullopt;
    const std::vector<QChar> triggers = service->completionTriggerCharacters();
    if (std::find(triggers.begin(), triggers.end(), c) == triggers.end())
        return std::nullopt;
    return c;
}

bool CodeView::lastTypedCharacterIsWordCharacter() const
{
    const qint64 location = selectedRange().location;
    if (location - 1 < 0 || location > string().size())
        return false;
    const QChar c = string().at(location - 1);
    return !c.isSurrogate() && (c.isLetterOrNumber() || c == u'_');
}

void CodeView::startCompletionTask(std::optional<qint64> location, std::optional<CompletionTrigger> trigger,
                                   bool shortWordWait)
{
    cancelCompletionTask();
    requestCompletions(this, m_completionAttempt, location, trigger, shortWordWait);
}

void CodeView::completionAction()
{
    cancelCompletionTask();
    if (m_completionPanel->isVisible()) {
        m_completionPanel->close();
        return;
    }
    startCompletionTask(std::nullopt, std::nullopt);
}

void CodeView::dismissCompletion()
{
    cancelCompletionTask();
    if (m_completionPanel->isVisible())
        m_completionPanel->close();
}

void CodeView::considerCompletion(CharacterRange range)
{
    cancelCompletionTask();
    const bool oneCharacter = m_delegate->processingOneCharacterAddition;
    if (const std::optional<QChar> trigger = completionTriggerCharacter(); trigger && oneCharacter) {
        startCompletionTask(std::nullopt, CompletionTrigger::typed(*trigger));
        return;
    }
    if (range.length >= 1) {
        if (oneCharacter && lastTypedCharacterIsWordCharacter())
            startCompletionTask(range.end(), std::nullopt, range.length <= 2);
        else if (m_completionPanel->isVisible())
            startCompletionTask(range.end(), CompletionTrigger::incomplete());
        return;
    }
    if (m_completionPanel->isVisible())
        m_completionPanel->close();
}

QCoro::Task<void> CodeView::requestCompletions(QPointer<CodeView> view, quint64 attempt,
                                               std::optional<qint64> location,
                                               std::optional<CompletionTrigger> trigger, bool shortWordWait)
{
    auto cancelled = [&] { return !view || view->m_completionAttempt != attempt; };
    if (shortWordWait && !view->m_completionPanel->isVisible()) {
        co_await view->clock(std::chrono::milliseconds(200));
        if (cancelled())
            co_return; // a wait cut short by the next keystroke ends quietly
    }
    if (cancelled())
        co_return;
    const std::shared_ptr<EditorLanguageService> service = view->languageService();
    if (!service)
        co_return;
    try {
        co_await view->clock(std::chrono::milliseconds(16));
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        service->setDocumentText(view->string());
        const CompletionTrigger effective = trigger.value_or(
            view->m_completionPanel->isVisible() ? CompletionTrigger::incomplete() : CompletionTrigger::standard());
        const qint64 at = location.value_or(view->selectedRange().location);
        const CompletionList list = co_await service->completions(at, effective);
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        view->showCompletions(list, view->rangeForUserCompletion());
    } catch (const std::exception &error) {
        qCDebug(lcCodeActions, "Completion action failed: %s", error.what());
    }
}

void CodeView::showCompletions(const CompletionList &list, CharacterRange range)
{
    m_completionPanel->preferredMaximumWidth = std::max(std::min(0.6 * width(), 300.0), 280.0);
    const std::weak_ptr<EditorLanguageService> service = languageService();
    m_completionPanel->displayInfoProvider = [service](qint64 id) -> std::optional<CompletionDisplayInfo> {
        const std::shared_ptr<EditorLanguageService> alive = service.lock();
        return alive ? alive->displayInfo(id) : std::nullopt;
    };
    const QRect rect = firstRect(range);
    const QRect anchor(viewport()->mapToGlobal(rect.topLeft()), rect.size());
    QPointer<CodeView> self(this);
    m_completionPanel->show(list, anchor, [self](const CompletionProgress &progress) {
        if (self)
            self->handleCompletionProgress(progress);
    });
}

void CodeView::handleCompletionProgress(const CompletionProgress &progress)
{
    switch (progress.kind) {
    case CompletionProgress::Kind::completion: {
        m_completionPanel->progressHandler = nullptr;
        m_completionPanel->close();
        // The proposal replaces the word before the insertion point, whatever range it carries.
        insertText(progress.text, wordRangeBeforeInsertionPoint());
        break;
    }
    case CompletionProgress::Kind::input:
        if (progress.event)
            keyPressEvent(progress.event.get());
        break;
    case CompletionProgress::Kind::cancel:
        m_completionPanel->progressHandler = nullptr;
        m_completionPanel->close();
        break;
    }
}

void CodeView::infoAction()
{
    std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        return;
    const int width = window() && window()->isVisible() ? std::min(int(0.75 * window()->width()), 500) : 187;
    runInfoAction(this, std::move(service), selectedRange(), width);
}

QCoro::Task<void> CodeView::runInfoAction(QPointer<CodeView> view, std::shared_ptr<EditorLanguageService> service,
                                          CharacterRange selection, int width)
{
    std::optional<InfoAnswer> answer;
    try {
        answer = co_await service->info(selection.location);
    } catch (const std::exception &error) {
        qCDebug(lcCodeActions, "Info action failed: %s", error.what());
        co_return;
    }
    if (!answer || !view)
        co_return;
    if (view->m_infoPopover)
        view->m_infoPopover->close();
    auto *popover = new InfoPopover(answer->view ? answer->view() : nullptr, width, view);
    view->m_infoPopover = popover;
    if (!view->window() || !view->window()->isVisible())
        co_return;
    const QRect rect = view->firstRect(answer->anchor.value_or(selection));
    popover->showBelow(QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}
