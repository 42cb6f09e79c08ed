#pragma once

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/LineMap.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/TokenKind.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

// The editor's text of record: the host's exact text with its own terminators. Every change of the
// characters goes through replaceCharacters (or the history's replay), which runs the delegate's
// editing pass and brings the document, one block per line without terminators, in step.
class CodeStorage : public QObject {
    Q_OBJECT
public:
    // One change of the characters, as recorded for undo.
    struct Change {
        qint64 location = 0;
        QString oldText;
        QString newText;
    };
    // A token with its document range, or the gap between tokens in which a location lies.
    struct TokenLookup {
        std::optional<EditorToken> token;
        CharacterRange range;
    };

    // While it lives, cursors placed on the document do not work out their x from the line's
    // layout, which shapes the line each time: the view keeps its own column for vertical moves.
    class CursorPlacement {
    public:
        explicit CursorPlacement(const CodeStorage &storage) : m_cursor(storage.document()) { m_cursor.beginEditBlock(); }
        ~CursorPlacement() { m_cursor.endEditBlock(); }
        CursorPlacement(const CursorPlacement &) = delete;
        CursorPlacement &operator=(const CursorPlacement &) = delete;

    private:
        QTextCursor m_cursor;
    };

    explicit CodeStorage(Theme theme, QObject *parent = nullptr);
    ~CodeStorage() override;

    const QString &string() const { return m_text; }
    // The characters the latest change of the characters removed, as its edited signal reports it.
    const QString &removedText() const { return m_removedText; }
    qint64 length() const { return m_text.size(); }
    QTextDocument *document() const { return m_document; }

    CodeStorageDelegate *delegate() const { return m_delegate; }
    void setDelegate(CodeStorageDelegate *delegate);

    // Deleting one opening bracket (or one-character comment opener) directly before its closing
    // counterpart removes both.
    void replaceCharacters(CharacterRange range, const QString &text);
    // A change without pair deletion or token completion, as history replays it.
    void replaceCharactersPlainly(CharacterRange range, const QString &text);
    // Token completion's insertion: the delegate updates its line map for it itself.
    void insertWithinEditingPass(qint64 index, const QString &text);

    // Every change of the characters is handed to the recorder, in order.
    std::function<void(const Change &)> changeRecorder;

    TokenLookup token(qint64 index) const;
    std::optional<TokenLookup> tokenOnLine(qint64 line, qint64 column) const;
    QColor tokenColour(const std::optional<TokenKind> &kind) const;
    // Tokens and comment ranges from start until one reaches the end of range; false stops early.
    void enumerateTokens(qint64 start, CharacterRange range,
                         const std::function<bool(CharacterRange, std::optional<TokenKind>)> &report) const;
    // The colours of one line's content, relative to its start, for the line's layout.
    QList<QTextLayout::FormatRange> tokenFormats(qint64 line) const;

    // Converting between text offsets and document positions (block k is line k).
    int documentPosition(qint64 offset) const;
    qint64 offset(int documentPosition) const;
    // An offset inside a CR LF or a surrogate pair moves to its start.
    qint64 snappedOffset(qint64 offset) const;

    Theme theme;

    // The delegate calls this after each change of the line map.
    void syncDocument(const LineMap::Replacement &replacement);

signals:
    // After each change of the characters: the range of the new characters and the change in length.
    void edited(CharacterRange editedRange, qint64 changeInLength);
    // The line map replaced these old lines by this many new ones; the document has followed.
    void linesReplaced(LineRange replaced, qint64 insertedCount);
    // Colours of these lines changed without a change of their characters.
    void coloursChanged(LineRange lines);

private:
    void applyChange(CharacterRange range, const QString &text, bool plainly);
    void mutate(CharacterRange range, const QString &text);
    QString lineContent(qint64 line) const;

    QString m_text;
    QString m_removedText;
    QTextDocument *m_document;
    QPointer<CodeStorageDelegate> m_delegate;
};
