/*
 * Connects a code editor controller to text, position and messages that live with the owner. Owner
 * state flows in through the constructor and update(), which compare before pushing; user changes
 * come back through the did... callbacks, which compare again before calling a binding's setter.
 * The updatingProgrammatically flag brackets the inward pushes. The last info and actions are kept
 * here and passed on to the environment.
 */
#include "ui/editor/BoundCodeEditor.h"

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewEditing.h"
#include "platform/NotificationCenter.h"

#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

BoundCodeEditor::BoundCodeEditor(EditorBinding<QString> text, EditorBinding<CodeEditorTypes::Position> position,
                                 EditorBinding<LocatedMessages> messages, EditorLanguage language,
                                 NotificationCenter &notifications, bool autoFocus, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_position(std::move(position)), m_messages(std::move(messages)),
      m_language(std::move(language)), m_environment(EditorEnvironment::nearest(parent))
{
    setObjectName(QStringLiteral("BoundCodeEditor"));
    m_controller = new CodeEditorViewController(m_language, m_environment.resolvedTheme(this),
                                                m_environment.layoutConfiguration,
                                                m_environment.indentationConfiguration, this, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_controller);
    setFocusProxy(m_controller);
    // The flag is raised around the initial values so that filling the editor does not count as
    // user input. Text goes in before the selections, which are ranges within it.
    m_controller->updatingProgrammatically = true;
    m_controller->setText(m_text.get());
    m_controller->setSelections(m_position.get().selections);
    m_controller->codeView()->setVerticalScrollPosition(m_position.get().verticalScrollPosition);
    m_controller->setMessages(m_messages.get());
    m_controller->updatingProgrammatically = false;
    m_controller->autoFocusOnAppear = autoFocus;
    // A theme that follows the appearance changes with it.
    notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) { update(); });
}

void BoundCodeEditor::breakUndoCoalescing()
{
    m_controller->codeView()->editing().breakUndoCoalescing();
}

// Runs after every owner change, so each push is guarded or repeatable. The environment is looked
// up afresh because the one above may have changed since the last call.
void BoundCodeEditor::update()
{
    m_environment = EditorEnvironment::nearest(parentWidget() ? parentWidget() : this);
    CodeView *view = m_controller->codeView();
    m_controller->updatingProgrammatically = true;
    const QString text = m_text.get();
    if (text != view->string()) {
        // Closes the current undo group, so typing before and after an outside replacement is not
        // merged into one undo step.
        view->editing().breakUndoCoalescing();
        m_controller->setText(text);
    }
    const LocatedMessages messages = m_messages.get();
    if (!sameMessageSet(messages, m_controller->messages()))
        m_controller->setMessages(messages);
    // Read after the text is in place, because the selections are offsets into the new text.
    const CodeEditorTypes::Position position = m_position.get();
    if (position.selections != m_controller->currentSelections()) {
        m_controller->setSelections(position.selections);
        m_info.selectionSummary = CodeEditorTypes::Info::SelectionSummary::make(
            view->selectedRanges(), view->codeStorageDelegate()->lineMap);
        m_environment.setInfo.setInfo(m_info);
    }
    // The height is settled before the scroll position, as it affects how far the view can scroll.
    applyDynamicHeight(m_environment.layoutConfiguration);
    if (std::abs(position.verticalScrollPosition - view->verticalScrollPosition()) > 0.0001)
        view->setVerticalScrollPosition(position.verticalScrollPosition);
    m_controller->setTheme(m_environment.resolvedTheme(this));
    m_controller->setLayoutConfiguration(m_environment.layoutConfiguration);
    if (!(m_environment.indentationConfiguration == view->indentation()))
        view->setIndentation(m_environment.indentationConfiguration);
    if (!(m_language == view->language())) {
        // Must be worked out before setLanguage, after which the view may already report the new
        // language.
        const bool serviceStays = m_language.languageService == view->language().languageService;
        m_controller->setLanguage(m_language);
        m_info.language = m_language.name;
        m_environment.setInfo.setInfo(m_info);
        if (!serviceStays) {
            // Drops the link to the previous service, so its later action changes no longer
            // overwrite m_actions.
            disconnect(m_extraActionsConnection);
            if (const std::shared_ptr<EditorLanguageService> service = m_language.languageService) {
                m_actions.language.extraActions = service->extraActions();
                m_environment.setActions.setActions(m_actions);
                // The connection belongs to the service itself, so a strong pointer in its lambda
                // would keep the service alive through itself.
                std::weak_ptr<EditorLanguageService> weak = service;
                m_extraActionsConnection =
                    connect(service.get(), &EditorLanguageService::extraActionsChanged, this, [this, weak] {
                        if (const std::shared_ptr<EditorLanguageService> alive = weak.lock()) {
                            m_actions.language.extraActions = alive->extraActions();
                            m_environment.setActions.setActions(m_actions);
                        }
                    });
            }
        }
    }
    m_controller->updatingProgrammatically = false;
}

void BoundCodeEditor::applyDynamicHeight(const CodeEditorTypes::LayoutConfiguration &layout)
{
    if (!layout.dynamicHeight)
        return;
    CodeView *view = m_controller->codeView();
    const int lines = int(view->codeStorageDelegate()->lineMap.count());
    // Rows of 20 pixels and 30 lines give a height of 600; 3 lines would give 60 and are raised to
    // 100.
    setFixedHeight(std::max(view->rowHeight() * lines, 100));
}

void BoundCodeEditor::didChangeText(CodeEditorViewController *, const QString &text)
{
    // Equal text is not written back, which stops an echo when the setter leads the owner to call
    // update().
    if (m_text.get() != text)
        m_text.set(text);
}

void BoundCodeEditor::didChangeSelections(CodeEditorViewController *,
                                          const std::vector<CharacterRange> &selections)
{
    // Takes the owner's whole position and replaces one member, so the scroll position stored
    // beside the selections survives.
    CodeEditorTypes::Position position = m_position.get();
    if (position.selections != selections) {
        position.selections = selections;
        m_position.set(position);
    }
}

void BoundCodeEditor::didChangeScrollPosition(CodeEditorViewController *, double y)
{
    CodeEditorTypes::Position position = m_position.get();
    // The same tolerance as in update(), so rounding differences do not bounce between owner and
    // view.
    if (std::abs(position.verticalScrollPosition - y) > 0.0001) {
        position.verticalScrollPosition = y;
        m_position.set(position);
    }
}

void BoundCodeEditor::didChangeInfo(CodeEditorViewController *, const CodeEditorTypes::Info &info)
{
    m_info = info;
    m_environment.setInfo.setInfo(m_info);
}

void BoundCodeEditor::didChangeActions(CodeEditorViewController *, const CodeEditorTypes::Actions &actions)
{
    m_actions = actions;
    m_environment.setActions.setActions(m_actions);
}
