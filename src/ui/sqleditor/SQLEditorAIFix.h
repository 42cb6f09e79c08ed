#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/sqleditor/SQLEditorText.h"

#include <QString>

#include <optional>

// The fix offered for a failed statement, as the editor goes through it: while the fix is asked
// for and shown, the editor holds the failed statement (then the statement with the fix merged in
// as an inline diff); accepting writes the fix over the statement in the editor's former text,
// rejecting or a failed request gives that text and its selection back. Free of widgets.
class SQLEditorAIFix {
public:
    // What the editor held when the statement ran.
    struct EditorText {
        QString text;
        CodeEditorTypes::Position position;
    };

    // The request starts: the editor shows the statement alone from now on.
    void begin(const QString &statement, EditorText editor);
    void offer(const QString &suggestion);
    // The request brought no fix.
    EditorText fail();
    // None when no fix is offered.
    std::optional<SQLEditorText::Replacement> accept();
    EditorText reject();
    // A new failure: the fix of the former one is no longer offered.
    void dropSuggestion() { m_suggestion.reset(); }

    bool isLoading() const { return m_isLoading; }
    bool isShown() const { return m_isShown; }
    // The editor shows the statement (and the fix) in place of its own text.
    bool showingInlineDiff() const { return m_showingInlineDiff; }
    const std::optional<QString> &suggestion() const { return m_suggestion; }
    const QString &statement() const { return m_statement; }

private:
    void reset();

    std::optional<QString> m_suggestion;
    bool m_isLoading = false;
    bool m_isShown = false;
    bool m_showingInlineDiff = false;
    QString m_statement;
    EditorText m_editor;
};
