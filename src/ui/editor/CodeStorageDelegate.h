#pragma once

#include "platform/CoalescedCall.h"
#include "ui/editor/LineMap.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/language/EditorLanguageService.h"
#include "ui/editor/language/EditorTokeniser.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class CodeStorage;

// Keeps the line map of the editor's text in step with every edit: re-tokenises the edited lines and
// the following lines whose comment state changed, closes an opening bracket or comment on the
// keystroke after it, hands the text to its owner and reports the edit to the language service.
// An edit re-tokenises a few screens of lines at once; lines past those are settled when they are
// asked for (lineInfo, settleThrough) or, a slice per main-loop turn, in the background once typing
// pauses.
class CodeStorageDelegate : public QObject {
    Q_OBJECT
public:
    // Line/column conversions over the delegate's current line map; outlives the delegate harmlessly.
    class LineMapLocationService : public LineColumnService {
    public:
        enum class ConversionError { lineMapUnavailable, locationOutOfBounds, lineOutOfBounds };
        struct Failure : std::runtime_error {
            explicit Failure(ConversionError error);
            ConversionError error;
        };
        explicit LineMapLocationService(CodeStorageDelegate *delegate) : codeStorageDelegate(delegate) {}
        LineColumn lineColumn(qint64 location) const override;
        qint64 characterIndex(LineColumn lineColumn) const override;
        std::optional<qint64> lengthOfLine(qint64 line) const override;

        QPointer<CodeStorageDelegate> codeStorageDelegate;
    };

    CodeStorageDelegate(EditorLanguage language, std::function<void(const QString &)> setText,
                        QObject *parent = nullptr);
    ~CodeStorageDelegate() override;

    // The editing pass: called by the storage for every change of its characters, with the range of
    // the new characters and the change in length.
    void willProcessEditing(CodeStorage &storage, CharacterRange editedRange, qint64 changeInLength);
    std::pair<CharacterRange, qint64> retokenise(CharacterRange range, CodeStorage &storage);
    qint64 completeToken(qint64 index, CodeStorage &storage);
    // Stops the old service first; a failing stop leaves everything as it was and reaches the caller.
    QCoro::Task<void> changeLanguage(EditorLanguage language, QPointer<CodeStorage> storage);
    std::optional<LineInfo::MessageBundle> messageBundle(qint64 line) const;

    // The summary of a line with its tokens and comment state up to date; none for a line outside
    // the map, or when nothing is tokenised.
    const LineInfo *lineInfo(qint64 line);
    // Brings the lines up to this one up to date; the lines whose summaries it replaced.
    LineRange settleThrough(qint64 line);
    bool hasUnsettledLines() const { return !m_unsettled.empty(); }
    // How many lines past the edited ones an edit re-tokenises before it leaves the rest for later.
    static constexpr qint64 linesSettledWithAnEdit = 200;
    // How long typing must pause before lines left for later are settled in the background.
    static constexpr int typingPauseMs = 250;

    void requestSemanticTokens(LineRange lines, std::shared_ptr<EditorLanguageService> service,
                               QPointer<CodeStorage> storage);
    void applySemanticTokens(const std::vector<EditorToken> &tokens, qint64 line);

    // Tokens are applied only while the text is what it was when they were asked for.
    quint64 textGeneration() const { return m_textGeneration; }

    EditorLanguage language;
    std::optional<EditorTokeniser> tokeniser;
    std::function<void(const QString &)> setText;
    LineMap lineMap;
    std::vector<QUuid> lastInvalidatedMessageIDs;
    std::optional<EditorToken> lastTypedToken;
    bool skipNextChangeNotificationToLanguageService = false;
    bool processingStringReplacement = false;
    bool processingOneCharacterAddition = false;
    std::optional<CharacterRange> tokenInvalidationRange;
    std::optional<qint64> tokenInvalidationLines;
    qint64 tokenCompletionCharacters = 0;
    // Set by the storage while it replays history: no token completion then.
    bool suppressTokenCompletion = false;

signals:
    // Semantic tokens changed the colours of these lines.
    void tokensRefined(LineRange lines);

private:
    struct EditReport {
        qint64 location;
        qint64 changeInLength;
        qint64 lineChange;
        qint64 columnChange;
        QString text;
    };
    LineInfo summarise(CharacterRange line, std::vector<EditorToken> tokens, qint64 depth,
                       qint64 curlyDepth) const;
    void applyMapEdit(CodeStorage &storage, CharacterRange editedRange, qint64 changeInLength);
    // Re-tokenises from the first unsettled line until the comment state agrees with the stored
    // one again, through line at least and (when given) while the deadline allows.
    LineRange settle(qint64 through, const std::function<bool()> &pastDeadline);
    std::vector<EditorToken> tokenisedLine(CharacterRange line, qint64 depth) const;
    void settleInTheBackground();
    // Schedules the next background slice, unless typing has not paused since the last edit.
    void scheduleSettling();
    void markUnsettled(qint64 line);
    static QCoro::Task<void> pumpEditReports(QPointer<CodeStorageDelegate> self);
    static QCoro::Task<void> fetchSemanticTokens(QPointer<CodeStorageDelegate> self, LineRange lines,
                                                 std::shared_ptr<EditorLanguageService> service,
                                                 QPointer<CodeStorage> storage, quint64 generation);

    // Lines whose stored summary may not follow from the line before, in order: each is
    // re-tokenised (with those after it, until the comment state agrees) before it is read.
    std::vector<qint64> m_unsettled;
    QPointer<CodeStorage> m_storage;
    CoalescedCall m_backgroundSettling;
    // Runs from each edit until typing pauses: a slice in the turn of a keystroke would delay its frame.
    QTimer m_typingPause;
    std::deque<EditReport> m_pendingReports;
    bool m_pumpingReports = false;
    quint64 m_textGeneration = 0;
};
