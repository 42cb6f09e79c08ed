// The code view's commands, key handling, messages, language service and completion.
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CompletionPanel.h"
#include "ui/editor/EditorLogging.h"
#include "ui/editor/FindBar.h"
#include "ui/editor/GutterView.h"
#include "ui/editor/InfoPopover.h"
#include "ui/editor/TextBoundaries.h"
#include "ui/editor/TextCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace {

// Decides where a word ends for double-click and for the completion range. Counting the dollar
// sign makes $match one word; surrogate halves never count.
bool isWordCharacter(QChar c)
{
    return !c.isSurrogate() && (c == u'$' || c == u'_' || c.isLetterOrNumber());
}

// Keeps the four modifiers that matter to editing and drops others, such as the keypad flag, so
// comparisons with Qt::NoModifier also work for keypad keys.
Qt::KeyboardModifiers editingModifiers(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// running commands

void CodeView::modifySelectedRanges(const std::function<CharacterRange(CharacterRange)> &step)
{
    // All ranges are changed inside one edit() call, and the ranges that come back become the new
    // cursors. An empty result leaves the cursors as they are.
    edit(false, [&] {
        const std::vector<CharacterRange> merged = TextCommands::overRanges(*m_storage, selectedRanges(), step);
        if (!merged.empty())
            setCursors(merged);
    });
    // Called once after the whole edit, not once per range, and also when the step changed
    // nothing.
    if (textDidChange)
        textDidChange(this);
}

// Binds the storage, language and indentation to a two-argument text command, giving
// modifySelectedRanges the one-argument step it expects. A new command of that shape needs just a
// one-line method.
void CodeView::runCommand(CharacterRange (*command)(const TextCommands::Context &, CharacterRange))
{
    const TextCommands::Context context{*m_storage, m_language, m_indentation};
    modifySelectedRanges([&context, command](CharacterRange range) { return command(context, range); });
}

void CodeView::duplicate()
{
    runCommand(TextCommands::duplicate);
}

void CodeView::reindent()
{
    runCommand(TextCommands::reindent);
}

void CodeView::shiftRight()
{
    runCommand(TextCommands::shiftRight);
}

void CodeView::shiftLeft()
{
    runCommand(TextCommands::shiftLeft);
}

void CodeView::insertTab()
{
    runCommand(TextCommands::insertTab);
}

// Cannot go through runCommand because the text command takes the line break as a third argument.
// The break is determined once, before the edit begins, so all ranges get the same one.
void CodeView::insertNewline()
{
    const QString lineBreakText = lineBreak();
    const TextCommands::Context context{*m_storage, m_language, m_indentation};
    modifySelectedRanges([&](CharacterRange range) { return TextCommands::insertNewline(context, range, lineBreakText); });
}

void CodeView::commentSelection()
{
    runCommand(TextCommands::toggleComment);
}

// keys and mouse

void CodeView::moveCursors(QTextCursor::MoveOperation operation, bool select, bool byWord)
{
    // Taken before any cursor moves, since afterSelectionChange needs the earlier selection to
    // compare with.
    const std::vector<CharacterRange> old = selectedRanges();
    const QString &text = m_storage->string();
    const bool left = operation == QTextCursor::Left;
    const bool horizontal = left || operation == QTextCursor::Right;
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    std::vector<QTextCursor> moved;
    for (QTextCursor cursor : m_cursors) {
        if (!horizontal) {
            // Moves to the start or end of a line or of the document are left to QTextCursor.
            cursor.movePosition(operation, mode);
        } else if (!select && !byWord && cursor.hasSelection()) {
            // A plain arrow key on a selection collapses it to the near edge without a further
            // step: a selection from 5 to 9 becomes 5 with Left and 9 with Right.
            cursor.setPosition(left ? cursor.selectionStart() : cursor.selectionEnd());
        } else {
            // Steps go by the same boundaries as deletion, so the caret never lands inside a character.
            const qint64 from = m_storage->offset(cursor.position());
            const auto boundary = byWord ? (left ? TextBoundaries::previousWord : TextBoundaries::nextWord)
                                         : (left ? TextBoundaries::previousCharacter : TextBoundaries::nextCharacter);
            const qint64 to = boundary(text, from);
            cursor.setPosition(m_storage->documentPosition(to), mode);
        }
        moved.push_back(cursor);
    }
    m_cursors = std::move(moved);
    // A negative value means no remembered column, so the next vertical move takes it from the
    // caret again.
    m_preferredColumnX = -1;
    // Typing after a caret move starts a new undo group.
    m_history.breakCoalescing();
    afterSelectionChange(old);
    ensureCursorVisible();
}

// Moves the first cursor by whole rows and drops the others. The target is found geometrically,
// from a point in the destination row, and turned back into a text offset.
void CodeView::moveVertically(int rows, bool select)
{
    const std::vector<CharacterRange> old = selectedRanges();
    QTextCursor &cursor = m_cursors.front();
    const qint64 offset = m_storage->offset(cursor.position());
    const QRect caret = firstRect(CharacterRange{offset, 0});
    // Remembered through a run of vertical moves, so the caret returns to its old column after
    // passing a shorter line.
    if (m_preferredColumnX < 0)
        m_preferredColumnX = caret.left();
    // Aims at the middle of the row, away from its edges. With a caret top of 40, rows of 20 and
    // one row down, y is 40 + 20 + 10 = 70, the centre of the row from 60 to 80.
    const QPoint target(int(m_preferredColumnX), caret.top() + rows * m_rowHeight + m_rowHeight / 2);
    qint64 destination;
    // The target is in viewport coordinates; adding the scroll value gives content coordinates.
    // Above the content the caret goes to the start of the text, below it to the end.
    if (target.y() + verticalScrollBar()->value() < 0)
        destination = 0;
    else if (target.y() + verticalScrollBar()->value() >= contentHeight())
        destination = m_storage->length();
    else
        destination = offsetAt(target);
    const int anchor = cursor.anchor();
    QTextCursor next(m_storage->document());
    // The first call places the anchor and the second the caret. Without select both use the
    // destination, which leaves an empty selection.
    next.setPosition(select ? anchor : m_storage->documentPosition(destination));
    next.setPosition(m_storage->documentPosition(destination), QTextCursor::KeepAnchor);
    m_cursors = {next};
    m_history.breakCoalescing();
    afterSelectionChange(old);
    ensureCursorVisible();
}

// Tests run in order of precedence: the open completion panel, plain Tab and Return, the deletion
// shortcuts, the platform's standard sequences, single keys, and last printable text. Moving a
// test can let an earlier one swallow its key.
void CodeView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = editingModifiers(event);
    const int key = event->key();
    // With the panel open these keys steer it instead of the text. Other keys, and the same keys
    // with a modifier, go on to normal handling.
    if (m_completionPanel->isVisible() && modifiers == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Tab: m_completionPanel->acceptSelection(); return;
        case Qt::Key_Escape: m_completionPanel->cancelCompletion(); return;
        case Qt::Key_Down: m_completionPanel->moveSelection(1); return;
        case Qt::Key_Up: m_completionPanel->moveSelection(-1); return;
        default: break;
        }
    }
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        insertTab();
        return;
    }
    if (key == Qt::Key_Return && modifiers == Qt::NoModifier) {
        insertNewline();
        return;
    }
    const bool deletion = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const bool backward = key == Qt::Key_Backspace;
    // Comes before the standard sequences and the key switch, which would otherwise see these
    // combinations first.
    if (deletion && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return backward ? deleteToBeginningOfLine() : deleteToEndOfLine();
    if (deletion && (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return backward ? deleteWordBackward() : deleteWordForward();
    const bool shift = modifiers & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::Redo)) return redo();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (event->matches(QKeySequence::Find)) return showFindBar();
    if (event->matches(QKeySequence::DeleteStartOfWord)) return deleteWordBackward();
    if (event->matches(QKeySequence::DeleteEndOfWord)) return deleteWordForward();
    switch (key) {
    case Qt::Key_Backspace: return deleteBackward();
    case Qt::Key_Delete: return deleteForward();
    // Reached by the keypad Enter and by Return with a modifier; these insert a bare line break,
    // while plain Return has already gone to insertNewline above.
    case Qt::Key_Enter:
    case Qt::Key_Return: return insertText(lineBreak());
    case Qt::Key_Left: return moveCursors(QTextCursor::Left, shift, modifiers & Qt::ControlModifier);
    case Qt::Key_Right: return moveCursors(QTextCursor::Right, shift, modifiers & Qt::ControlModifier);
    case Qt::Key_Up:
        // With Ctrl the caret jumps to the start of the document instead of moving one row.
        if (modifiers & Qt::ControlModifier)
            return moveCursors(QTextCursor::Start, shift);
        return moveVertically(-1, shift);
    case Qt::Key_Down:
        if (modifiers & Qt::ControlModifier)
            return moveCursors(QTextCursor::End, shift);
        return moveVertically(1, shift);
    case Qt::Key_Home:
        return moveCursors(modifiers & Qt::ControlModifier ? QTextCursor::Start : QTextCursor::StartOfBlock, shift);
    case Qt::Key_End:
        return moveCursors(modifiers & Qt::ControlModifier ? QTextCursor::End : QTextCursor::EndOfBlock, shift);
    // A page is one row less than fits, so one row stays as context: a viewport of 400 with rows
    // of 20 moves 19 rows. The lower bound of 1 keeps the caret moving in a very low viewport.
    case Qt::Key_PageUp: return moveVertically(-std::max(viewport()->height() / m_rowHeight - 1, 1), shift);
    case Qt::Key_PageDown: return moveVertically(std::max(viewport()->height() / m_rowHeight - 1, 1), shift);
    case Qt::Key_Escape:
        if (m_findBar->isVisible())
            m_findBar->hide();
        // The event is passed on to the parent even after hiding the find bar.
        event->ignore();
        return;
    default: break;
    }
    const QString text = event->text();
    // Keeps out control characters other than tab, and Ctrl or Meta combinations that no branch
    // above claimed. Alt is not excluded, so characters composed with it can still be typed.
    if (!text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        && (text.at(0).isPrint() || text.at(0) == u'\t')) {
        typeText(text);
        return;
    }
    event->ignore();
}

// Composition text is held in m_preedit outside the document; only committed text goes through
// typeText, the same path as ordinary typing. m_preedit is replaced first, so the commit runs with
// the event's new composition state.
void CodeView::inputMethodEvent(QInputMethodEvent *event)
{
    const bool hadPreedit = !m_preedit.isEmpty();
    m_preedit = event->preeditString();
    if (!event->commitString().isEmpty())
        typeText(event->commitString());
    // The line is also redrawn when the composition has just ended, or its last text would remain
    // on screen.
    if (hadPreedit || !m_preedit.isEmpty()) {
        invalidateLines(LineRange{m_cursors.front().blockNumber(), m_cursors.front().blockNumber() + 1});
        viewport()->update();
    }
    event->accept();
}

// Answers for the first cursor alone, so an input method sees one caret even when there are
// several.
QVariant CodeView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextCursor &cursor = m_cursors.front();
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
        // firstRect is relative to the viewport while the query expects widget coordinates, hence
        // the shift.
        return firstRect(CharacterRange{m_storage->offset(cursor.position()), 0})
            .translated(viewport()->pos());
    // The surrounding text is one block, so the two positions below count from its start: document
    // position 25 in a block starting at 20 is reported as 5.
    case Qt::ImSurroundingText: return cursor.block().text();
    case Qt::ImCursorPosition: return cursor.positionInBlock();
    case Qt::ImAnchorPosition: return cursor.anchor() - cursor.block().position();
    case Qt::ImCurrentSelection: return cursor.selectedText();
    case Qt::ImFont: return m_font;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void CodeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const std::vector<CharacterRange> old = selectedRanges();
    const int position = m_storage->documentPosition(offsetAt(event->position().toPoint()));
    QTextCursor cursor(m_storage->document());
    if (event->modifiers() & Qt::ShiftModifier) {
        // Shift extends from the first cursor's anchor and gives up any additional cursors.
        cursor = m_cursors.front();
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        m_cursors = {cursor};
    } else if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+click adds an insertion point.
        cursor.setPosition(position);
        // Added at the back, because that is the cursor mouseMoveEvent extends during a drag.
        m_cursors.push_back(cursor);
    } else {
        cursor.setPosition(position);
        m_cursors = {cursor};
    }
    // Lets mouseMoveEvent treat the following moves as a drag until the button is released.
    m_selecting = true;
    m_preferredColumnX = -1;
    m_history.breakCoalescing();
    m_cursorVisible = true;
    afterSelectionChange(old);
}

void CodeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const std::vector<CharacterRange> old = selectedRanges();
    // The last cursor is the one the press has just placed. Its anchor stays at the press
    // position, so dragging back over it reverses the selection.
    QTextCursor &cursor = m_cursors.back();
    cursor.setPosition(m_storage->documentPosition(offsetAt(event->position().toPoint())), QTextCursor::KeepAnchor);
    afterSelectionChange(old);
    ensureCursorVisible();
}

void CodeView::mouseReleaseEvent(QMouseEvent *)
{
    m_selecting = false;
}

// Grows from the clicked offset in both directions while word characters follow. In db.users,
// offset 4 runs back to 3, where the dot stops it, and on to 8, so users is selected. A click with
// no word character on either side gives an empty selection.
void CodeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::vector<CharacterRange> old = selectedRanges();
    const qint64 point = offsetAt(event->position().toPoint());
    const QString &text = m_storage->string();
    qint64 start = point;
    qint64 end = point;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    setCursors({CharacterRange{start, end - start}});
    afterSelectionChange(old);
}

void CodeView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Cut and Copy follow the range from selectedRange(), so they are disabled when that is a bare
    // insertion point.
    const bool hasSelection = selectedRange().length > 0;
    menu.addAction(tr("Undo"), this, &CodeView::undo)->setEnabled(m_history.canUndo());
    menu.addAction(tr("Redo"), this, &CodeView::redo)->setEnabled(m_history.canRedo());
    menu.addSeparator();
    menu.addAction(tr("Cut"), this, &CodeView::cut)->setEnabled(hasSelection);
    menu.addAction(tr("Copy"), this, &CodeView::copy)->setEnabled(hasSelection);
    menu.addAction(tr("Paste"), this, &CodeView::paste)->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &CodeView::selectAll)->setEnabled(m_storage->length() > 0);
    menu.exec(event->globalPos());
}

// messages

void CodeView::updateMessages(const LocatedMessages &messages)
{
    // The given set replaces the old one; without this, messages from the last call would be
    // merged into the same lines.
    retractMessages();
    for (const LocatedMessage &located : messages) {
        const qint64 line = located.location.line;
        const LineMap::Entry *entry = m_delegate->lineMap.entry(line);
        // A message for a line that is not in the map, or has no line info, is not displayed,
        // though it stays in m_lastMessages.
        if (!entry || !entry->info)
            continue;
        // Map entries are read-only here, so the info is copied, changed and stored back with
        // setLineInfo.
        LineInfo info = *entry->info;
        if (!info.messages) {
            info.messages = LineInfo::MessageBundle{QUuid::createUuid(), {located.value}};
        } else {
            auto same = std::find_if(info.messages->messages.begin(), info.messages->messages.end(),
                                     [&](const EditorMessage &m) { return m.id == located.value.id; });
            // A message whose id is already in the bundle takes the older one's place instead of
            // appearing twice.
            if (same != info.messages->messages.end())
                *same = located.value;
            else
                info.messages->messages.push_back(located.value);
        }
        // Copied before info is moved into the map, as it is still needed for the view.
        const LineInfo::MessageBundle bundle = *info.messages;
        m_delegate->lineMap.setLineInfo(std::move(info), line);
        addMessageView(bundle, line);
    }
    m_lastMessages = messages;
    viewport()->update();
}

// Clears both halves of the message state: the bundles in the line map, redrawing just the lines
// that had one, and then the views built from them.
void CodeView::retractMessages()
{
    LineMap &map = m_delegate->lineMap;
    for (qint64 line = 0; line < map.count(); ++line) {
        const LineMap::Entry *entry = map.entry(line);
        if (entry && entry->info && entry->info->messages) {
            LineInfo info = *entry->info;
            info.messages.reset();
            map.setLineInfo(std::move(info), line);
            invalidateLines(LineRange{line, line + 1});
        }
    }
    removeMessageViews(std::nullopt);
}

void CodeView::addMessageView(const LineInfo::MessageBundle &bundle, qint64 line)
{
    if (!m_delegate->lineMap.entry(line))
        return;
    // Removing by id first lets this be called again for a changed bundle. For an empty bundle the
    // removal is the whole effect.
    removeMessageViews(std::vector<QUuid>{bundle.id});
    if (bundle.messages.empty())
        return;
    const MessageTheme messageTheme = standardMessageTheme();
    QColor background = m_theme.backgroundColour();
    // Makes the container's background opaque even if the theme's colour is translucent.
    background.setAlpha(255);
    auto *view = new MessageContainerView(bundle.messages, messageTheme, background, m_theme.fontSize(),
                                          MessageGeometry{}, viewport());
    // Has no position yet, so it is kept hidden while its placement is scheduled below.
    view->hide();
    MessageInfo info;
    info.view = view;
    // The first category group gives the colour; front() is valid because an empty bundle has
    // already returned.
    info.colour = messageTheme(groupMessagesByCategory(bundle.messages).front().first).colour;
    if (bundle.messages.size() == 1)
        info.telescope = bundle.messages.front().telescope;
    m_messageViews.insert(bundle.id, info);
    invalidateLines(LineRange{line, line + 1});
    schedulePlaceMessageViews();
}

// No value means all views, while an empty list means none. The ids are collected into a separate
// list, so erasing from the hash inside the loop does not disturb the iteration.
void CodeView::removeMessageViews(const std::optional<std::vector<QUuid>> &ids)
{
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_messageViews.keys();
    for (const QUuid &id : keys) {
        auto it = m_messageViews.find(id);
        if (it == m_messageViews.end())
            continue;
        delete it->view;
        m_messageViews.erase(it);
    }
}

// Takes ids the same way as removeMessageViews, but the views stay alive and are merely marked as
// out of date.
void CodeView::invalidateMessageViews(const std::optional<std::vector<QUuid>> &ids)
{
    const QList<QUuid> keys = ids ? QList<QUuid>(ids->begin(), ids->end()) : m_messageViews.keys();
    for (const QUuid &id : keys) {
        auto it = m_messageViews.find(id);
        if (it == m_messageViews.end())
            continue;
        it->invalidated = true;
        if (it->view)
            it->view->invalidate();
    }
    viewport()->update();
}

void CodeView::collapseMessageViews()
{
    for (MessageInfo &info : m_messageViews) {
        if (info.view && info.view->isExpanded())
            info.view->setExpanded(false);
    }
}

// language service

std::shared_ptr<EditorLanguageService> CodeView::languageService() const
{
    // Read from the delegate, not from m_language: setLanguage changes the latter at once, while
    // the delegate receives the new language through the coroutine started there.
    return m_delegate->language.languageService;
}

void CodeView::setLanguage(const EditorLanguage &language)
{
    // The old language is copied before the assignment, since the comparison and the log message
    // both need it.
    const EditorLanguage old = m_language;
    m_language = language;
    if (old == language)
        return;
    runLanguageChange(this, old, language);
}

// Opens the document with the service and then subscribes to its diagnostics and events. It may be
// called repeatedly; without a service it just ends with the old subscriptions gone.
QCoro::Task<void> CodeView::startLanguageService()
{
    // Done before anything else, so a restart neither doubles the handlers nor leaves those of the
    // previous service active.
    disconnect(m_diagnosticsConnection);
    disconnect(m_eventsConnection);
    std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        co_return;
    QPointer<CodeView> self(this);
    auto locationService = std::make_shared<CodeStorageDelegate::LineMapLocationService>(m_delegate);
    co_await service->openDocument(string(), locationService);
    // The view can be destroyed while the service opens the document, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // Shared by the first delivery and all later ones: the owner's callback is told first, then
    // the messages are drawn.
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
    // Diagnostics that arrived before the connection was made would not be signalled again, so the
    // current ones are applied by hand.
    apply(service->diagnostics());
    emit languageServiceStarted();
}

// Catches what startLanguageService throws, so a failed start is logged and the editor goes on
// without it. The parameters are taken by value because they must live as long as the coroutine.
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
        // Starting the service has to wait until the delegate has finished the change, because
        // languageService() reads the delegate's language. The view is tested again after the
        // suspension.
        if (view)
            co_await view->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to change language from %s to %s: %s", qPrintable(oldLanguage.name),
                qPrintable(view ? view->m_language.name : newLanguage.name), error.what());
    }
    if (view) {
        // Runs after a failed change too. The layout is invalidated from the event loop, later
        // than the current call, so the lambda needs its own check of the view.
        QTimer::singleShot(0, view, [view] {
            if (view)
                view->invalidateLayout();
        });
    }
}

// completion

CharacterRange CodeView::wordRangeBeforeInsertionPoint() const
{
    // Walks back from the insertion point and ignores the text after it. With the caret at 6 in "{
    // $mat" the result starts at 2 with length 4, covering $mat. The clamp keeps the scan inside
    // the text, and no word before the caret gives an empty range.
    const QString &text = string();
    const qint64 end = std::clamp<qint64>(selectedRange().location, 0, text.size());
    qint64 start = end;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    return {start, end - start};
}

std::optional<QChar> CodeView::completionTriggerCharacter() const
{
    const std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        return std::nullopt;
    const qint64 location = selectedRange().location;
    // There must be a character before the insertion point, so location 0 has none to test.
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

// Narrower than isWordCharacter: a dollar sign does not count, so typing one opens completion only
// if the service lists it as a trigger.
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
    // Cancelling comes before the attempt number is read. The number is passed by value, and the
    // request gives up as soon as m_completionAttempt no longer equals it.
    cancelCompletionTask();
    requestCompletions(this, m_completionAttempt, location, trigger, shortWordWait);
}

// Works as a toggle: an open panel is closed, otherwise a request starts at the current insertion
// point without a typed trigger.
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

// Decides after a change whether to ask, refresh or close. Typing the f of find gives length 1 and
// a request with the short-word wait; at fin the length is 3 and the wait is dropped. Deleting
// back to fi refreshes a panel that is open and does nothing otherwise. An empty range closes it.
void CodeView::considerCompletion(CharacterRange range)
{
    cancelCompletionTask();
    const bool oneCharacter = m_delegate->processingOneCharacterAddition;
    // A trigger character wins over the word test, and it starts completion even when the range is
    // empty.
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
    // Tests the view first, since the attempt number can be read only while the view exists. It
    // has to be asked again after every co_await, because typing or closing the view can happen
    // during the suspension.
    auto cancelled = [&] { return !view || view->m_completionAttempt != attempt; };
    // Gives the user time to type on before a panel opens for one or two letters. An open panel is
    // refreshed without this delay.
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
        // A second, brief wait that applies to all requests; input arriving within it makes the
        // attempt stale before the service is asked.
        co_await view->clock(std::chrono::milliseconds(16));
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        // The service gets the current text before the request, so that the offset passed to it
        // refers to the same text.
        service->setDocumentText(view->string());
        const CompletionTrigger effective = trigger.value_or(
            view->m_completionPanel->isVisible() ? CompletionTrigger::incomplete() : CompletionTrigger::standard());
        // The fallback is read after the waits, so it is the insertion point of this moment.
        const qint64 at = location.value_or(view->selectedRange().location);
        const CompletionList list = co_await service->completions(at, effective);
        // An answer to an outdated attempt is thrown away here, or it would cover the list of a
        // newer one.
        if (cancelled())
            throw LanguageServiceError("The completion request was cancelled");
        view->showCompletions(list, view->rangeForUserCompletion());
    } catch (const std::exception &error) {
        qCDebug(lcCodeActions, "Completion action failed: %s", error.what());
    }
}

void CodeView::showCompletions(const CompletionList &list, CharacterRange range)
{
    // Stays between 280 and 300: a view 480 wide gives 288, one of 400 gives 240 and is raised to
    // 280, one of 1000 is held at 300.
    m_completionPanel->preferredMaximumWidth = std::max(std::min(0.6 * width(), 300.0), 280.0);
    const std::weak_ptr<EditorLanguageService> service = languageService();
    // Holds the service weakly, so an open panel does not keep it alive after a language change;
    // details are then simply absent.
    m_completionPanel->displayInfoProvider = [service](qint64 id) -> std::optional<CompletionDisplayInfo> {
        const std::shared_ptr<EditorLanguageService> alive = service.lock();
        return alive ? alive->displayInfo(id) : std::nullopt;
    };
    const QRect rect = firstRect(range);
    // firstRect answers in viewport coordinates, while the panel is anchored in screen
    // coordinates.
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
        // Cleared before closing, so that the close cannot report further progress to this view.
        m_completionPanel->progressHandler = nullptr;
        m_completionPanel->close();
        // The proposal replaces the word before the insertion point, whatever range it carries.
        insertText(progress.text, wordRangeBeforeInsertionPoint());
        break;
    }
    case CompletionProgress::Kind::input:
        // Keys that reached the panel are run through the editor's own key handling, so typing
        // continues while the list is open.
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
    // Three quarters of the window, at most 500: a window of 600 gives 450, one of 800 gives 500.
    // With no visible window to measure, 187 is used.
    const int width = window() && window()->isVisible() ? std::min(int(0.75 * window()->width()), 500) : 187;
    runInfoAction(this, std::move(service), selectedRange(), width);
}

// The service is held strongly, so it survives until its answer arrives. Selection and width are
// those from the time of the call, whatever the user does meanwhile.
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
    // One popover at a time: the previous one is closed once a new answer is there, so a failed or
    // empty answer leaves it open.
    if (view->m_infoPopover)
        view->m_infoPopover->close();
    auto *popover = new InfoPopover(answer->view ? answer->view() : nullptr, width, view);
    view->m_infoPopover = popover;
    if (!view->window() || !view->window()->isVisible())
        co_return;
    // Without an anchor range from the service, the popover is placed at the original selection.
    const QRect rect = view->firstRect(answer->anchor.value_or(selection));
    popover->showBelow(QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}
