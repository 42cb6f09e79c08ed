#pragma once

#include "ui/editor/language/CharacterRange.h"
#include "ui/editor/language/EditorLanguageService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CompletionPanel;
class InfoPopover;
class QKeyEvent;
class QWidget;
struct CompletionProgress;

// What the completion part asks of the text view it serves.
class CompletionHost {
public:
    virtual ~CompletionHost() = default;
    // The whole text and the first selection, in text offsets.
    virtual const QString &completionText() const = 0;
    virtual CharacterRange completionSelection() const = 0;
    // The language service that answers, if the language has one.
    virtual std::shared_ptr<EditorLanguageService> completionService() const = 0;
    // The first row of a range on the screen: the panel and the info pop-over hang below it.
    virtual QRect screenRectOfRange(CharacterRange range) const = 0;
    // A chosen proposal goes in as typed text, in place of the range.
    virtual void insertCompletion(const QString &text, CharacterRange range) = 0;
    // A key the panel hands back is handled as if typed in the view.
    virtual void forwardKey(QKeyEvent *event) = 0;
};

// The code view's completion and info: asks the language service for proposals as the user types,
// shows them in the completion panel and reports the choice back; the info action shows what the
// service knows about the selection in a pop-over. A newer request or a dismissal drops the one
// under way.
class CodeViewCompletion : public QObject {
    Q_OBJECT
public:
    // True when the time is up; false when the waiting request must end without touching anything.
    using Clock = std::function<QCoro::Task<bool>(std::chrono::milliseconds)>;

    // view is the widget the pop-overs belong to; host and view must outlive this object.
    CodeViewCompletion(CompletionHost &host, QWidget *view);
    ~CodeViewCompletion() override;

    CompletionPanel *panel() const { return m_panel; }
    // Sleeps of the requests; tests put a fake clock here.
    Clock clock;

    // The user's completion action: opens the panel, or closes it when open.
    void completionAction();
    // Ends completion: a request under way is dropped and the panel closes.
    void dismiss();
    void infoAction();
    // After a text change: asks for proposals of the word before the insertion point when typing
    // calls for them. oneCharacterAddition tells whether the change typed one unit.
    void considerCompletion(bool oneCharacterAddition);
    // The panel's keys while it is open; true when the key was the panel's.
    bool handlePanelKey(int key);

private:
    CharacterRange wordRangeBeforeInsertionPoint() const;
    std::optional<QChar> triggerCharacter() const;
    bool lastTypedCharacterIsWordCharacter() const;
    void startRequest(std::optional<qint64> location, std::optional<CompletionTrigger> trigger,
                      bool shortWordWait = false);
    void cancelRequest() { ++m_attempt; }
    static QCoro::Task<void> requestCompletions(QPointer<CodeViewCompletion> self, quint64 attempt,
                                                std::optional<qint64> location,
                                                std::optional<CompletionTrigger> trigger, bool shortWordWait);
    static QCoro::Task<void> runInfoAction(QPointer<CodeViewCompletion> self,
                                           std::shared_ptr<EditorLanguageService> service, CharacterRange selection,
                                           int width);
    void showCompletions(const CompletionList &list, CharacterRange range);
    void handleProgress(const CompletionProgress &progress);

    CompletionHost &m_host;
    QWidget *m_view;
    CompletionPanel *m_panel;
    QPointer<InfoPopover> m_infoPopover;
    quint64 m_attempt = 0;
};
