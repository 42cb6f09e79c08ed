#pragma once

#include "platform/CoalescedCall.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/language/EditorMessage.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class CodeEditorViewController;
class CodeView;

// What an owner hears from the editor; it implements the reports it does not need as no-ops.
class CodeEditorViewControllerDelegate {
public:
    virtual ~CodeEditorViewControllerDelegate() = default;
    virtual void didChangeText(CodeEditorViewController *controller, const QString &text) = 0;
    virtual void didChangeSelections(CodeEditorViewController *controller,
                                     const std::vector<CharacterRange> &selections) = 0;
    virtual void didChangeScrollPosition(CodeEditorViewController *controller, double position) = 0;
    virtual void didChangeInfo(CodeEditorViewController *controller, const CodeEditorTypes::Info &info) = 0;
    virtual void didChangeActions(CodeEditorViewController *controller, const CodeEditorTypes::Actions &actions) = 0;
};

// The editor as the rest of the application embeds it: one code view, pushed values applied only
// when they differ and never reported back, user edits, selections, scrolling, status and commands
// reported to the delegate.
class CodeEditorViewController : public QWidget {
    Q_OBJECT
public:
    // The delegate receives the reports made while the view is built.
    CodeEditorViewController(EditorLanguage language, Theme theme, CodeEditorTypes::LayoutConfiguration layout,
                             CodeEditorTypes::IndentationConfiguration indentation,
                             CodeEditorViewControllerDelegate *delegate = nullptr, QWidget *parent = nullptr);
    ~CodeEditorViewController() override;

    CodeEditorViewControllerDelegate *delegate = nullptr;
    bool updatingProgrammatically = false;
    bool autoFocusOnAppear = false;

    CodeView *codeView() const { return m_codeView; }
    const LocatedMessages &messages() const { return m_messages; }
    const CodeEditorTypes::Actions &currentActions() const { return m_currentActions; }
    const CodeEditorTypes::Info &currentInfo() const { return m_currentInfo; }

    void setText(const QString &text);
    void setSelections(const std::vector<CharacterRange> &selections);
    std::vector<CharacterRange> currentSelections() const;
    void setMessages(const LocatedMessages &messages);
    void setTheme(const Theme &theme);
    void setLayoutConfiguration(const CodeEditorTypes::LayoutConfiguration &layout);
    void setLanguage(const EditorLanguage &language);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setCurrentActions(CodeEditorTypes::Actions actions);
    void setCurrentInfo(CodeEditorTypes::Info info);
    void subscribeToExtraActions(const std::shared_ptr<EditorLanguageService> &service);
    void applyExtraActions();
    void reportScrollPosition();
    void handleSelectionChange();
    static QCoro::Task<void> autoFocus(QPointer<CodeEditorViewController> controller, quint64 attempt);

    CodeView *m_codeView;
    LocatedMessages m_messages;
    CodeEditorTypes::Actions m_currentActions;
    CodeEditorTypes::Info m_currentInfo;
    QMetaObject::Connection m_extraActionsConnection;
    std::weak_ptr<EditorLanguageService> m_extraActionsService;
    QMetaObject::Connection m_scrollConnection;
    bool m_didAutoFocus = false;
    quint64 m_autoFocusAttempt = 0;
    // The service's list is applied after the work in progress, as its publisher would.
    CoalescedCall m_extraActionsDelivery{[this] { applyExtraActions(); }};
    // Reported after the work that caused the scroll, with the flag as it is then.
    CoalescedCall m_scrollReport{[this] { reportScrollPosition(); }};
};
