/*
 * Hosts one CodeView and relays between it and the delegate. Values coming in pass through setters
 * that first compare them with the current ones; the text and selection setters raise
 * updatingProgrammatically while they write, and the text, selection and scroll callbacks test
 * that flag before they report. Info and actions are handled as whole values: a change copies the
 * current one, alters a field and goes through setCurrentInfo or setCurrentActions. Scroll reports
 * and changed extra actions take a deferred path, and focus on first show is pursued by a
 * coroutine that hideEvent can end.
 */
#include "ui/editor/CodeEditorViewController.h"

#include <QApplication>

#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewCompletion.h"
#include "ui/editor/CodeViewMessages.h"

#include "platform/OwnedSleep.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

CodeEditorViewController::CodeEditorViewController(EditorLanguage language, Theme theme,
                                                   CodeEditorTypes::LayoutConfiguration layout,
                                                   CodeEditorTypes::IndentationConfiguration indentation,
                                                   CodeEditorViewControllerDelegate *delegate, QWidget *parent)
    : QWidget(parent), delegate(delegate)
{
    setObjectName(QStringLiteral("CodeEditorViewController"));
    // The lambdas below hold a guarded pointer, so a call that arrives after this controller is
    // gone does nothing. They read the delegate member, not the constructor argument, so a
    // delegate replaced later takes effect.
    QPointer<CodeEditorViewController> self(this);
    // The language is copied because its name and service are read again further down; the theme
    // is moved and must not be used afterwards.
    m_codeView = new CodeView(
        language, layout, indentation, std::move(theme),
        [self](const QString &text) {
            if (self && !self->updatingProgrammatically && self->delegate)
                self->delegate->didChangeText(self, text);
        },
        [self](const LocatedMessages &messages) {
            if (self)
                self->setMessages(messages);
        },
        this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->addWidget(m_codeView);
    setFocusProxy(m_codeView);

    // From here on the delegate is called while construction is still running, so m_codeView has
    // to be set first: the delegate receives this controller and may ask it for its view.
    CodeEditorTypes::Info info = m_currentInfo;
    info.language = language.name;
    setCurrentInfo(info);
    m_codeView->selectionDidChange = [self](CodeView *) {
        if (self)
            self->handleSelectionChange();
    };
    CodeEditorTypes::Actions actions;
    actions.language.name = language.name;
    // The delegate may keep a copy of the actions longer than the view lives; the guarded pointer
    // turns a late command into a no-op.
    QPointer<CodeView> view(m_codeView);
    actions.info = [view] {
        if (view)
            view->completion().infoAction();
    };
    actions.completions = [view] {
        if (view)
            view->completion().completionAction();
    };
    setCurrentActions(actions);
    if (const std::shared_ptr<EditorLanguageService> service = m_codeView->codeStorageDelegate()->language.languageService) {
        CodeEditorTypes::Actions withExtras = m_currentActions;
        withExtras.language.extraActions = service->extraActions();
        setCurrentActions(withExtras);
    }
    subscribeToExtraActions(language.languageService);
}

CodeEditorViewController::~CodeEditorViewController() = default;

void CodeEditorViewController::setCurrentActions(CodeEditorTypes::Actions actions)
{
    // Stored before the report, so a delegate that calls currentActions() from inside
    // didChangeActions sees the new value.
    m_currentActions = std::move(actions);
    if (delegate)
        delegate->didChangeActions(this, m_currentActions);
}

void CodeEditorViewController::setCurrentInfo(CodeEditorTypes::Info info)
{
    m_currentInfo = std::move(info);
    if (delegate)
        delegate->didChangeInfo(this, m_currentInfo);
}

void CodeEditorViewController::subscribeToExtraActions(const std::shared_ptr<EditorLanguageService> &service)
{
    // Without this, a replaced service would go on scheduling deliveries. Only a weak reference is
    // stored next, so the subscription does not keep the service alive.
    disconnect(m_extraActionsConnection);
    m_extraActionsService = service;
    if (!service)
        return;
    m_extraActionsConnection = connect(service.get(), &EditorLanguageService::extraActionsChanged, this,
                                       [this] { m_extraActionsDelivery.schedule(); });
    // One delivery is scheduled without waiting for a signal, so a list that changed before the
    // connection was made is still picked up.
    m_extraActionsDelivery.schedule();
}

void CodeEditorViewController::applyExtraActions()
{
    // The service can disappear between scheduling and delivery; the locked pointer holds it for
    // the length of this call.
    const std::shared_ptr<EditorLanguageService> alive = m_extraActionsService.lock();
    if (!alive)
        return;
    CodeEditorTypes::Actions actions = m_currentActions;
    actions.language.extraActions = alive->extraActions();
    setCurrentActions(actions);
}

void CodeEditorViewController::reportScrollPosition()
{
    // The position is read at delivery and not when the scroll bar moved, so the delegate gets the
    // latest value.
    if (!updatingProgrammatically && delegate)
        delegate->didChangeScrollPosition(this, m_codeView->verticalScrollPosition());
}

void CodeEditorViewController::handleSelectionChange()
{
    if (updatingProgrammatically)
        return;
    // The delegate gets the raw selections first and the summary derived from them second. The
    // summary is stored even when there is no delegate.
    const std::vector<CharacterRange> selections = currentSelections();
    if (delegate)
        delegate->didChangeSelections(this, selections);
    CodeEditorTypes::Info info = m_currentInfo;
    info.selectionSummary =
        CodeEditorTypes::Info::SelectionSummary::make(selections, m_codeView->codeStorageDelegate()->lineMap);
    setCurrentInfo(info);
}

void CodeEditorViewController::setText(const QString &text)
{
    // An owner that answers didChangeText by pushing the same text back ends here, which leaves
    // the document untouched.
    if (m_codeView->string() == text)
        return;
    updatingProgrammatically = true;
    // Both flags must be up before setString, since the view can call back while it runs: one
    // silences the delegate, the other concerns the language service.
    m_codeView->codeStorageDelegate()->skipNextChangeNotificationToLanguageService = true;
    m_codeView->setString(text);
    // The flag belongs to this replacement only.
    m_codeView->codeStorageDelegate()->skipNextChangeNotificationToLanguageService = false;
    updatingProgrammatically = false;
}

void CodeEditorViewController::setSelections(const std::vector<CharacterRange> &selections)
{
    // Compared with the view's live ranges; this class keeps no selections of its own.
    if (currentSelections() == selections)
        return;
    updatingProgrammatically = true;
    m_codeView->setSelectedRanges(selections);
    updatingProgrammatically = false;
}

std::vector<CharacterRange> CodeEditorViewController::currentSelections() const
{
    return m_codeView->selectedRanges();
}

void CodeEditorViewController::setMessages(const LocatedMessages &messages)
{
    // Reached from the view's message callback as well as from outside. m_messages takes the new
    // value in either case, but the view is refreshed only if sameMessageSet sees a difference.
    const LocatedMessages previous = m_messages;
    m_messages = messages;
    if (!sameMessageSet(previous, messages))
        m_codeView->messages().update(m_messages);
}

void CodeEditorViewController::setTheme(const Theme &theme)
{
    if (theme == m_codeView->theme())
        return;
    m_codeView->setTheme(theme);
}

void CodeEditorViewController::setLayoutConfiguration(const CodeEditorTypes::LayoutConfiguration &layout)
{
    if (layout == m_codeView->viewLayout())
        return;
    m_codeView->setViewLayout(layout);
}

void CodeEditorViewController::setLanguage(const EditorLanguage &language)
{
    const EditorLanguage &current = m_codeView->language();
    if (language == current)
        return;
    // Must be worked out before the view's setLanguage, because current may refer to the view's
    // own language, which that call replaces.
    const bool serviceStays = current.languageService == language.languageService;
    m_codeView->setLanguage(language);
    if (serviceStays)
        return;
    if (language.languageService) {
        CodeEditorTypes::Actions actions = m_currentActions;
        actions.language.extraActions = language.languageService->extraActions();
        setCurrentActions(actions);
    }
    // Runs for a null service too, because the connection to the previous one has to be dropped.
    subscribeToExtraActions(language.languageService);
}

void CodeEditorViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keeps a repeated show event from leaving two connections to the scroll bar.
    disconnect(m_scrollConnection);
    m_scrollConnection = connect(m_codeView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this] { m_scrollReport.schedule(); });
    // Focus is sought once per controller. The new attempt number lets a running autoFocus tell
    // whether it is still the current one.
    if (autoFocusOnAppear && !m_didAutoFocus) {
        m_didAutoFocus = true;
        autoFocus(this, ++m_autoFocusAttempt);
    }
}

void CodeEditorViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Changing the number ends a waiting autoFocus at its next check, so a hidden editor does not
    // pull the focus.
    ++m_autoFocusAttempt;
    disconnect(m_scrollConnection);
}

// Static and given a guarded pointer, because the controller may be destroyed while the coroutine
// sleeps. It makes up to 30 tries with 16 ms pauses, about 480 ms in all.
QCoro::Task<void> CodeEditorViewController::autoFocus(QPointer<CodeEditorViewController> controller, quint64 attempt)
{
    const QPointer<QWidget> focusAtStart = QApplication::focusWidget();
    for (int i = 0; i < 30; ++i) {
        if (!controller || controller->m_autoFocusAttempt != attempt)
            co_return;
        // A widget that took the focus meanwhile (a palette opened over the editor, a click) keeps it.
        if (QWidget *now = QApplication::focusWidget(); now && now != focusAtStart)
            co_return;
        if (controller->window() && controller->window()->isVisible()) {
            controller->m_codeView->setFocus(Qt::OtherFocusReason);
            // setFocus may not take effect while the window is inactive, so hasFocus() decides
            // whether another try is needed.
            if (controller->m_codeView->hasFocus())
                co_return;
        }
        const bool timeIsUp = co_await sleepUnlessGone(controller, std::chrono::milliseconds(16));
        if (!timeIsUp)
            co_return;
    }
}
