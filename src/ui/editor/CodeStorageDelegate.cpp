/*
 * Keeps the line map, with its per-line summaries of tokens, comments and bracket depths, in step
 * with the text. willProcessEditing drives an edit: it updates the map and the document,
 * retokenises, may complete a bracket, and queues a report to the language service. An edit
 * retokenises a limited number of lines; where more are needed, the next line is marked in
 * m_unsettled and settled later, on demand through lineInfo or in short background slices.
 * Semantic tokens arrive asynchronously and are merged in if the text generation is unchanged.
 */
#include "ui/editor/CodeStorageDelegate.h"

#include "ui/editor/CodeStorage.h"
#include "ui/editor/EditorLogging.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// The enumerator's name becomes the what() text of Failure.
const char *conversionErrorText(CodeStorageDelegate::LineMapLocationService::ConversionError error)
{
    using E = CodeStorageDelegate::LineMapLocationService::ConversionError;
    switch (error) {
    case E::lineMapUnavailable: return "lineMapUnavailable";
    case E::locationOutOfBounds: return "locationOutOfBounds";
    case E::lineOutOfBounds: return "lineOutOfBounds";
    }
    return "";
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    // The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

CodeStorageDelegate::LineMapLocationService::Failure::Failure(ConversionError error)
    : std::runtime_error(conversionErrorText(error)), error(error)
{
}

LineColumn CodeStorageDelegate::LineMapLocationService::lineColumn(qint64 location) const
{
    if (!codeStorageDelegate)
        throw Failure(ConversionError::lineMapUnavailable);
    const LineMap &map = codeStorageDelegate->lineMap;
    const std::optional<qint64> line = map.lineContaining(location);
    if (!line || !map.entry(*line))
        throw Failure(ConversionError::locationOutOfBounds);
    // Columns count from 0 in UTF-16 units: location 12 on a line that starts at 10 is column 2.
    return {*line, location - map.entry(*line)->range.location};
}

qint64 CodeStorageDelegate::LineMapLocationService::characterIndex(LineColumn lineColumn) const
{
    if (!codeStorageDelegate)
        throw Failure(ConversionError::lineMapUnavailable);
    const LineMap::Entry *entry = codeStorageDelegate->lineMap.entry(lineColumn.line);
    if (!entry)
        throw Failure(ConversionError::lineOutOfBounds);
    // The column is not checked against the line's length; keeping it in range is up to the
    // caller.
    return entry->range.location + lineColumn.column;
}

// Answers with nullopt where the two conversions throw. The length includes the line's terminator.
std::optional<qint64> CodeStorageDelegate::LineMapLocationService::lengthOfLine(qint64 line) const
{
    if (!codeStorageDelegate)
        return std::nullopt;
    const LineMap::Entry *entry = codeStorageDelegate->lineMap.entry(line);
    return entry ? std::optional<qint64>(entry->range.length) : std::nullopt;
}

// The tokeniser is made from this->language because the parameter has been moved from by then.
// This needs language to be declared before tokeniser, as members are initialised in order of
// declaration.
CodeStorageDelegate::CodeStorageDelegate(EditorLanguage language, std::function<void(const QString &)> setText,
                                         QObject *parent)
    : QObject(parent), language(std::move(language)), tokeniser(EditorTokeniser::make(this->language)),
      setText(std::move(setText)), m_backgroundSettling([this] { settleInTheBackground(); })
{
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(typingPauseMs);
    // Each edit restarts the timer, so background settling waits until typing has paused.
    connect(&m_typingPause, &QTimer::timeout, this, [this] {
        if (hasUnsettledLines())
            m_backgroundSettling.schedule();
    });
}

CodeStorageDelegate::~CodeStorageDelegate()
{
    // The service is passed to the coroutine as a parameter rather than captured: the coroutine
    // frame keeps its parameters, whereas captures would go with the temporary lambda at the end
    // of the statement.
    if (std::shared_ptr<EditorLanguageService> service = language.languageService) {
        // The stop runs on after the delegate is gone; a failure there has nobody to tell.
        [](std::shared_ptr<EditorLanguageService> service) -> QCoro::Task<void> {
            try {
                co_await service->stop();
            } catch (const std::exception &error) {
                qCDebug(lcCodeStorageDelegate, "Stopping the language service failed: %s", error.what());
            }
        }(std::move(service));
    }
}

void CodeStorageDelegate::applyMapEdit(CodeStorage &storage, CharacterRange editedRange, qint64 changeInLength)
{
    const LineMap::Replacement replacement = lineMap.applyEdit(storage.string(), editedRange, changeInLength);
    // The new lines are tokenised from the line before them; the marks after them move with them.
    const LineRange replaced = replacement.replaced;
    const qint64 shift = replacement.insertedCount - replaced.count();
    std::erase_if(m_unsettled, [&](qint64 line) { return line >= replaced.lower && line < replaced.upper; });
    for (qint64 &line : m_unsettled) {
        if (line >= replaced.upper)
            line += shift;
    }
    // Comes after the map edit because syncDocument reads the new lines through the map.
    storage.syncDocument(replacement);
}

// Runs with the text already changed and the line map still old. What is needed from the old
// lines, their message ids and the old end column, must be read before applyMapEdit replaces them.
// Everything after that works on the new map.
void CodeStorageDelegate::willProcessEditing(CodeStorage &storage, CharacterRange editedRange, qint64 changeInLength)
{
    tokenInvalidationRange.reset();
    tokenInvalidationLines.reset();
    // Answers to semantic token requests made under an earlier generation are discarded on
    // arrival.
    ++m_textGeneration;

    const LineRange replaced = lineMap.linesReplaced(editedRange, changeInLength, &storage.string());
    qint64 oldEndColumn = 0;
    lastInvalidatedMessageIDs.clear();
    if (!replaced.isEmpty()) {
        for (qint64 line = replaced.lower; line < replaced.upper; ++line) {
            const LineMap::Entry *entry = lineMap.entry(line);
            if (entry && entry->info && entry->info->messages)
                lastInvalidatedMessageIDs.push_back(entry->info->messages->id);
        }
        // The old end of the edit is measured from the start of the last replaced line. Replacing
        // 3 characters at 20 by 5 gives {20, 5} and a change of 2, so the old end is 23, or column
        // 5 if that line starts at 18.
        if (const LineMap::Entry *entry = lineMap.entry(replaced.upper - 1))
            oldEndColumn = (editedRange.end() - changeInLength) - entry->range.location;
    }

    applyMapEdit(storage, editedRange, changeInLength);
    auto [range, count] = retokenise(editedRange, storage);

    // True when the new characters make up the whole text, which includes the first character
    // typed into an empty one.
    processingStringReplacement = editedRange.location == 0 && editedRange.length == storage.length();
    // Both conditions are needed: replacing 2 characters by 3 also changes the length by 1 but is
    // no plain insertion.
    processingOneCharacterAddition = changeInLength == 1 && editedRange.length == 1;

    CharacterRange edit = editedRange;
    qint64 delta = changeInLength;
    if (processingOneCharacterAddition && !suppressTokenCompletion) {
        // Needs the map and tokens of the typed character, so it follows the first retokenise. It
        // inserts into the text alone; the map edit and second retokenise below bring the rest in
        // step.
        const qint64 completed = completeToken(editedRange.location, storage);
        tokenCompletionCharacters = completed;
        if (completed >= 1) {
            applyMapEdit(storage, CharacterRange{editedRange.location + 1, completed}, completed);
            auto [range2, count2] = retokenise(CharacterRange{editedRange.location, completed + 1}, storage);
            range = range.unionWith(range2);
            count += count2;
            // The typed character and its completion are reported as one edit. With one character
            // completed at 5, edit is {5, 2} and delta is 2.
            edit = CharacterRange{editedRange.location, completed + 1};
            delta = completed + 1;
        }
    }
    tokenInvalidationRange = range;
    tokenInvalidationLines = count;
    m_typingPause.start();

    if (setText)
        setText(storage.string());

    // Applies to a single edit and leaves out just its report: map, tokens and host text are up to
    // date by now.
    if (skipNextChangeNotificationToLanguageService) {
        skipNextChangeNotificationToLanguageService = false;
        return;
    }
    qint64 lineChange = 0;
    qint64 columnChange = 0;
    if (const std::optional<qint64> line = lineMap.lineContaining(edit.end())) {
        lineChange = replaced.isEmpty() ? 0 : *line - (replaced.upper - 1);
        columnChange = (edit.end() - lineMap.entry(*line)->range.location) - oldEndColumn;
    }
    m_pendingReports.push_back({edit.location, delta, lineChange, columnChange, storage.string().mid(edit.location, edit.length)});
    // A pump that is already running picks the new report up from the queue; a second one could
    // overtake it.
    if (!m_pumpingReports)
        pumpEditReports(this);
}

// Sends queued edits until the queue is empty. The delegate can be destroyed during any wait, so
// self is tested again after each one.
QCoro::Task<void> CodeStorageDelegate::pumpEditReports(QPointer<CodeStorageDelegate> self)
{
    // One report at a time, so the service sees the edits in the order they were made.
    self->m_pumpingReports = true;
    while (self && !self->m_pendingReports.empty()) {
        // Copied and taken off the queue before the wait, since edits made meanwhile add to the
        // queue.
        const EditReport report = self->m_pendingReports.front();
        self->m_pendingReports.pop_front();
        std::shared_ptr<EditorLanguageService> service = self->language.languageService;
        // With no service the queue is still emptied, so old reports do not pile up.
        if (!service)
            continue;
        try {
            co_await service->reportEdit(report.location, report.changeInLength, report.lineChange,
                                         report.columnChange, report.text);
        } catch (const std::exception &error) {
            qCDebug(lcCodeStorageDelegate, "Edit report failed: %s", error.what());
        }
    }
    if (self)
        self->m_pumpingReports = false;
}

// Expects tokens in document positions and stores them relative to the line, so later edits
// elsewhere need not move them. depth and curlyDepth are the values at the end of the line before.
// Round and square brackets are kept as the line's own balance, which can be negative, while curly
// depth runs on from line to line.
LineInfo CodeStorageDelegate::summarise(CharacterRange line, std::vector<EditorToken> tokens, qint64 depth,
                                        qint64 curlyDepth) const
{
    LineInfo info;
    info.commentDepthStart = depth;
    info.curlyBracketDepthStart = curlyDepth;
    // A line that starts inside a comment has its comment start at column 0.
    qint64 commentStart = 0;
    qint64 round = 0;
    qint64 square = 0;
    qint64 curly = curlyDepth;
    bool ended = false;
    for (EditorToken &relative : tokens) {
        relative.range.location = std::max<qint64>(relative.range.location - line.location, 0);
        // Comes after the conversion above, so that tokens behind a single-line comment get
        // relative positions too.
        if (ended)
            continue;
        switch (relative.kind.kind) {
        case TokenKind::Case::roundBracketOpen: ++round; break;
        case TokenKind::Case::roundBracketClose: --round; break;
        case TokenKind::Case::squareBracketOpen: ++square; break;
        case TokenKind::Case::squareBracketClose: --square; break;
        case TokenKind::Case::curlyBracketOpen: ++curly; break;
        case TokenKind::Case::curlyBracketClose: --curly; break;
        case TokenKind::Case::nestedCommentOpen:
            // The outermost opener alone sets the start, so nested comments form one range. An
            // opener {2, 2} and its closer {7, 2} give the comment range {2, 7}.
            if (depth == 0)
                commentStart = relative.range.location;
            ++depth;
            break;
        case TokenKind::Case::nestedCommentClose:
            // A closer without an opener is ignored, which keeps the depth from going below 0.
            if (depth == 0)
                break;
            --depth;
            if (depth == 0) {
                info.commentRanges.push_back({commentStart, relative.range.end() - commentStart});
                commentStart = 0;
            }
            break;
        case TokenKind::Case::singleLineComment:
            info.commentRanges.push_back({relative.range.location, line.length - relative.range.location});
            ended = true;
            break;
        default: break;
        }
    }
    // The comment is still open, so it covers the rest of the line and the next line starts with
    // this depth.
    if (!ended && depth >= 1) {
        info.commentRanges.push_back({commentStart, line.length - commentStart});
    }
    info.tokens = std::move(tokens);
    info.commentDepthEnd = depth;
    info.roundBracketDiff = round;
    info.squareBracketDiff = square;
    info.curlyBracketDepthEnd = curly;
    return info;
}

// Works in two steps: it tokenises the lines covering the range as one block, then goes on line by
// line for as long as the changed comment depth affects what follows. Returns the range and number
// of lines covered, for the invalidation fields.
std::pair<CharacterRange, qint64> CodeStorageDelegate::retokenise(CharacterRange range, CodeStorage &storage)
{
    if (!tokeniser)
        return {range, 1};
    // Remembered for settle and tokenisedLine, which run later without a storage argument.
    m_storage = &storage;
    const LineRange lines = lineMap.linesCovering(range);
    // A block of more lines than an edit settles is tokenised as far as that; the rest waits.
    const LineRange now{lines.lower, std::min(lines.upper, lines.lower + linesSettledWithAnEdit)};
    const CharacterRange block = lineMap.characterRange(now);
    const QString &text = storage.string();
    auto isTextRange = [&](CharacterRange r) { return r.location >= 0 && r.length >= 0 && r.end() <= text.size(); };
    if (!isTextRange(block))
        return {range, lines.count()};

    qint64 depth = 0;
    qint64 curly = 0;
    // The state at the start of the block comes from the summary of the line before it; the first
    // line, or one after a line with no summary, starts at depth 0.
    if (lines.lower > 0) {
        if (const LineMap::Entry *previous = lineMap.entry(lines.lower - 1); previous && previous->info) {
            depth = previous->info->commentDepthEnd;
            curly = previous->info->curlyBracketDepthEnd;
        }
    }
    std::vector<EditorToken> tokens = tokeniser->tokenise(
        QStringView(text).mid(block.location, block.length),
        depth >= 1 ? TokeniserState::nestedComment(depth) : TokeniserState::code());
    // The tokeniser counts from the start of the view it was given. The tokens are moved to
    // document positions here, and summarise makes them relative to their own line.
    for (EditorToken &token : tokens)
        token.range.location = std::max<qint64>(token.range.location + block.location, 0);
    size_t next = 0;
    for (qint64 line = now.lower; line < now.upper; ++line) {
        const LineMap::Entry *entry = lineMap.entry(line);
        if (!entry)
            continue;
        const size_t first = next;
        // A token belongs to the line it starts on. next carries over, so the tokens are shared
        // out in one pass.
        while (next < tokens.size() && tokens[next].range.location < entry->range.end())
            ++next;
        LineInfo info = summarise(entry->range, std::vector<EditorToken>(tokens.begin() + first, tokens.begin() + next),
                                  depth, curly);
        depth = info.commentDepthEnd;
        curly = info.curlyBracketDepthEnd;
        lineMap.setLineInfo(std::move(info), line);
    }

    CharacterRange result = block;
    qint64 count = now.count();
    if (now.upper < lines.upper) {
        markUnsettled(now.upper);
    } else {
        for (qint64 line = lines.upper; line < lineMap.count(); ++line) {
            const LineMap::Entry *entry = lineMap.entry(line);
            // Going on over a mark settles it.
            std::erase(m_unsettled, line);
            if (!isTextRange(entry->range))
                continue;
            if (entry->info && entry->info->commentDepthStart == depth)
                break;
            // Bounds the work of one edit. The mark records where the walk has to resume.
            if (count >= linesSettledWithAnEdit) {
                markUnsettled(line);
                break;
            }
            LineInfo info = summarise(entry->range, tokenisedLine(entry->range, depth), depth, curly);
            depth = info.commentDepthEnd;
            curly = info.curlyBracketDepthEnd;
            lineMap.setLineInfo(std::move(info), line);
            result = result.unionWith(entry->range);
            ++count;
        }
    }
    // Asks for the edited lines, including those left for later; lines redone just for their
    // comment depth are not asked for.
    if (!lines.isEmpty())
        requestSemanticTokens(lines, language.languageService, &storage);
    return {result, count};
}

// Needs tokeniser and m_storage to be set. Starting from the depth alone is enough, as it is the
// one state carried over from the line before.
std::vector<EditorToken> CodeStorageDelegate::tokenisedLine(CharacterRange line, qint64 depth) const
{
    std::vector<EditorToken> tokens = tokeniser->tokenise(
        QStringView(m_storage->string()).mid(line.location, line.length),
        depth >= 1 ? TokeniserState::nestedComment(depth) : TokeniserState::code());
    for (EditorToken &token : tokens)
        token.range.location = std::max<qint64>(token.range.location + line.location, 0);
    return tokens;
}

// Keeps the list sorted and free of duplicates; settle and settleThrough rely on front() being the
// earliest mark.
void CodeStorageDelegate::markUnsettled(qint64 line)
{
    const auto at = std::lower_bound(m_unsettled.begin(), m_unsettled.end(), line);
    if (at == m_unsettled.end() || *at != line)
        m_unsettled.insert(at, line);
}

// Settles marks up to and including the line through, earliest first, so that each walk starts
// from a settled line before it. Returns the span from the first to the last line redone, which
// may take in untouched lines between two walks.
LineRange CodeStorageDelegate::settle(qint64 through, const std::function<bool()> &pastDeadline)
{
    if (!tokeniser || !m_storage) {
        m_unsettled.clear();
        return {};
    }
    const qint64 textLength = m_storage->length();
    std::optional<LineRange> changed;
    while (!m_unsettled.empty() && m_unsettled.front() <= through) {
        qint64 line = m_unsettled.front();
        qint64 depth = 0;
        qint64 curly = 0;
        if (const LineMap::Entry *previous = lineMap.entry(line - 1); previous && previous->info) {
            depth = previous->info->commentDepthEnd;
            curly = previous->info->curlyBracketDepthEnd;
        }
        for (; line < lineMap.count(); ++line) {
            const LineMap::Entry *entry = lineMap.entry(line);
            std::erase(m_unsettled, line);
            if (entry->range.location < 0 || entry->range.end() > textLength)
                continue;
            // From here on the stored summaries follow from this line's: they stand.
            if (entry->info && entry->info->commentDepthStart == depth)
                break;
            if (line > through || (pastDeadline && pastDeadline())) {
                markUnsettled(line);
                return changed.value_or(LineRange{});
            }
            LineInfo info = summarise(entry->range, tokenisedLine(entry->range, depth), depth, curly);
            depth = info.commentDepthEnd;
            curly = info.curlyBracketDepthEnd;
            lineMap.setLineInfo(std::move(info), line);
            changed = changed ? LineRange{changed->lower, line + 1} : LineRange{line, line + 1};
        }
    }
    return changed.value_or(LineRange{});
}

LineRange CodeStorageDelegate::settleThrough(qint64 line)
{
    // The marks are sorted, so a first mark behind line means that nothing up to it is waiting.
    if (m_unsettled.empty() || m_unsettled.front() > line)
        return {};
    const LineRange changed = settle(line, nullptr);
    scheduleSettling();
    // Sent after settling, so a slot that reads the same line again finds no mark up to it and
    // returns at once.
    if (!changed.isEmpty() && m_storage)
        emit m_storage->coloursChanged(changed);
    return changed;
}

void CodeStorageDelegate::scheduleSettling()
{
    // While the typing pause runs, its timeout does the scheduling.
    if (hasUnsettledLines() && !m_typingPause.isActive())
        m_backgroundSettling.schedule();
}

void CodeStorageDelegate::settleInTheBackground()
{
    // Typed on since the slice was scheduled: the pause schedules it again.
    if (m_typingPause.isActive())
        return;
    // A slice short enough to leave the turn to typing and painting.
    QElapsedTimer slice;
    slice.start();
    // The deadline is 1,000,000 ns, or 1 ms, and is tested before each line that has to be redone.
    // Leftover work stays marked for the next slice.
    const LineRange changed = settle(lineMap.count(), [&slice] { return slice.nsecsElapsed() > 1'000'000; });
    scheduleSettling();
    if (!changed.isEmpty() && m_storage)
        emit m_storage->coloursChanged(changed);
}

// Reading a line settles it first, so this can emit coloursChanged. The result points into the
// line map and must not be kept across a change of that line's summary or of the map.
const LineInfo *CodeStorageDelegate::lineInfo(qint64 line)
{
    settleThrough(line);
    const LineMap::Entry *entry = lineMap.entry(line);
    return entry && entry->info ? &*entry->info : nullptr;
}

// Completes an opener when the character after it is typed, not when the opener itself is. Typing
// "(" just remembers its token; "x" right behind it then yields "(x)". Returns the number of
// characters inserted after index, for the caller to enter in the map.
qint64 CodeStorageDelegate::completeToken(qint64 index, CodeStorage &storage)
{
    const QString &text = storage.string();
    if (index < 0 || index >= text.size())
        return 0;
    const QChar typed = text.at(index);
    const std::optional<EditorToken> previous = lastTypedToken;
    const CodeStorage::TokenLookup lookup = storage.token(index);
    std::optional<EditorToken> current;
    if (lookup.token)
        current = EditorToken{lookup.token->kind, lookup.range};
    lastTypedToken = current;

    // The character has to follow the remembered token directly; typing elsewhere completes
    // nothing.
    if (!previous || previous->range.end() != index)
        return 0;
    // The typed character joined the opener to form a longer token, such as a two-character
    // comment opener. That token is now the remembered one and can be completed by the next
    // character.
    if (current && current->range.intersection(previous->range)
        && current->range.intersection(previous->range)->length > 0)
        return 0;
    if (!previous->kind.isOpening())
        return 0;
    const std::optional<TokenKind> closing = previous->kind.counterpart();
    const std::optional<QString> closingText = closing ? language.lexeme(*closing) : std::nullopt;
    if (!closingText)
        return 0;

    QString completion;
    if (!current) {
        // No token means the character is white space or similar. A line break after a block
        // opener is repeated, so "{" and a line break leave an empty line before the "}" on its
        // own line.
        const bool blockOpener = previous->kind.kind == TokenKind::Case::curlyBracketOpen
                                 || previous->kind.kind == TokenKind::Case::nestedCommentOpen;
        completion = isNewline(typed) && blockOpener ? QString(typed) + *closingText : *closingText;
    } else if (current->kind == *closing) {
        lastTypedToken = current;
        return 0;
    } else if (current->kind.isOpening()) {
        // Two openers in a row are closed inside out: "(" followed by "[" gets "])".
        const std::optional<TokenKind> inner = current->kind.counterpart();
        const std::optional<QString> innerText = inner ? language.lexeme(*inner) : std::nullopt;
        completion = innerText ? *innerText + *closingText : *closingText;
    } else {
        completion = *closingText;
    }
    // Forgets the typed token, too. After "([" was completed to "([])", the next character would
    // otherwise add a second "]".
    lastTypedToken.reset();
    storage.insertWithinEditingPass(index + 1, completion);
    return completion.size();
}

QCoro::Task<void> CodeStorageDelegate::changeLanguage(EditorLanguage newLanguage, QPointer<CodeStorage> storage)
{
    if (newLanguage == language)
        co_return;
    // The delegate may be destroyed while the old service stops, so nothing of it is touched until
    // self has been tested.
    QPointer<CodeStorageDelegate> self(this);
    if (std::shared_ptr<EditorLanguageService> service = language.languageService)
        co_await service->stop(); // a failure reaches the caller and changes nothing
    if (!self)
        co_return;
    // Compared before language is overwritten. Under the same name the tokeniser and the stored
    // tokens are kept.
    const bool sameName = newLanguage.name == language.name;
    language = std::move(newLanguage);
    if (!sameName) {
        tokeniser = EditorTokeniser::make(language);
        // Runs after language and tokeniser are replaced, as it uses both, the former for the
        // service it asks for semantic tokens.
        if (storage)
            retokenise(CharacterRange{0, storage->length()}, *storage);
        if (storage)
            emit storage->coloursChanged(LineRange{0, lineMap.count()});
    }
}

std::optional<LineInfo::MessageBundle> CodeStorageDelegate::messageBundle(qint64 line) const
{
    // Reads the entry directly rather than through lineInfo, so asking for messages settles no
    // lines.
    const LineMap::Entry *entry = lineMap.entry(line);
    if (!entry || !entry->info)
        return std::nullopt;
    return entry->info->messages;
}

void CodeStorageDelegate::requestSemanticTokens(LineRange lines, std::shared_ptr<EditorLanguageService> service,
                                                QPointer<CodeStorage> storage)
{
    if (!service || lines.isEmpty())
        return;
    // The current generation goes with the request, to be compared when the answer arrives.
    fetchSemanticTokens(this, lines, std::move(service), std::move(storage), m_textGeneration);
}

// Takes its arguments by value because they must outlive the wait. The answer holds one token list
// per requested line, so a different count cannot be matched to lines and is dropped whole,
// leaving the tokeniser's own tokens in place.
QCoro::Task<void> CodeStorageDelegate::fetchSemanticTokens(QPointer<CodeStorageDelegate> self, LineRange lines,
                                                           std::shared_ptr<EditorLanguageService> service,
                                                           QPointer<CodeStorage> storage, quint64 generation)
{
    std::vector<std::vector<EditorToken>> answer;
    try {
        answer = co_await service->semanticTokens(lines);
    } catch (const std::exception &error) {
        qCDebug(lcCodeStorageDelegate, "Failed to get semantic tokens for line range %s: %s",
                qPrintable(QStringLiteral("%1..<%2").arg(lines.lower).arg(lines.upper)), error.what());
        co_return;
    }
    if (qint64(answer.size()) != lines.count()) {
        qCDebug(lcCodeStorageDelegate,
                "Language service returned an array of incorrect length; expected %lld, but got %lld",
                static_cast<long long>(lines.count()), static_cast<long long>(answer.size()));
        co_return;
    }
    // Tokens for a text that has changed since would land on the wrong characters.
    if (!self || self->m_textGeneration != generation)
        co_return;
    for (qint64 i = 0; i < lines.count(); ++i)
        self->applySemanticTokens(answer[size_t(i)], lines.lower + i);
    emit self->tokensRefined(lines);
    if (storage)
        emit storage->coloursChanged(lines);
}

// Refines kinds without adding, removing or moving tokens. Both lists are walked once in order of
// position, relative to the line. An empty list leaves the line as it is.
void CodeStorageDelegate::applySemanticTokens(const std::vector<EditorToken> &semantic, qint64 line)
{
    if (semantic.empty())
        return;
    const LineInfo *current = lineInfo(line);
    if (!current)
        return;
    // Works on a copy that replaces the stored summary at the end; comment ranges and depths carry
    // over unchanged.
    LineInfo info = *current;
    size_t next = 0;
    for (EditorToken &token : info.tokens) {
        if (next >= semantic.size())
            break;
        while (next < semantic.size() && semantic[next].range.location <= token.range.location) {
            const EditorToken &refinement = semantic[next++];
            const bool refinable = refinement.kind.isIdentifierOrOperator()
                                   || refinement.kind.kind == TokenKind::Case::keyword;
            // Ranges must match exactly: for an identifier at {4, 3}, a refinement at {4, 3}
            // replaces its kind and one at {4, 5} is passed over. Brackets, literals and comment
            // tokens keep their kind, so the stored depths stay valid.
            if (refinement.range == token.range && token.kind.isIdentifierOrOperator() && refinable)
                token.kind = refinement.kind;
        }
    }
    lineMap.setLineInfo(std::move(info), line);
}
