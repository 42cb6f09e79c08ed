#pragma once

#include "platform/CoalescedCall.h"
#include "ui/editor/BoundCodeEditor.h"

#include <QWidget>

class NotificationCenter;

// The Extended JSON editor of a document card: the code editor with the MongoDB language, wrapping
// lines and growing with its text. Every change goes straight into the card's text; nothing is
// checked here (the card's save does that).
class DocumentEditView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 10;

    explicit DocumentEditView(EditorBinding<QString> editingDocumentJSON, NotificationCenter &notifications,
                              QWidget *parent = nullptr);

    BoundCodeEditor *editor() const { return m_editor; }
    const CodeEditorTypes::Position &position() const { return m_position; }
    // Pushes the card's text into the editor after the card changed it.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NotificationCenter &m_notifications;
    // The editor's own height follows the count of lines; this one counts wrapped rows and the
    // editor's frame, so the whole text shows without scrolling.
    void fitToText();

    EditorBinding<QString> m_text;
    CodeEditorTypes::Position m_position;
    BoundCodeEditor *m_editor = nullptr;
    CoalescedCall m_fitPass{[this] { fitToText(); }};
};
