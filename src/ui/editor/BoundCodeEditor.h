#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/CodeEditorViewController.h"
#include "ui/editor/EditorEnvironment.h"

#include <QWidget>

#include <functional>

class NotificationCenter;

// A value the owner keeps and the editor reads and writes.
template <typename Value>
struct EditorBinding {
    std::function<Value()> get;
    std::function<void(const Value &)> set;
};

// The editor for screens that keep its text, position and messages in their own state: the owner
// calls update() after any change of its state or of the editor environment above it; the host
// pushes what differs, silences the editor meanwhile, and writes back only what the user changed.
class BoundCodeEditor : public QWidget, private CodeEditorViewControllerDelegate {
    Q_OBJECT
public:
    BoundCodeEditor(EditorBinding<QString> text, EditorBinding<CodeEditorTypes::Position> position,
                    EditorBinding<LocatedMessages> messages, EditorLanguage language, NotificationCenter &notifications,
                    bool autoFocus = false, QWidget *parent = nullptr);

    // Ends the undo group being typed.
    void breakUndoCoalescing();
    void setLanguage(const EditorLanguage &language) { m_language = language; }
    void update();

    CodeEditorViewController *viewController() const { return m_controller; }
    const CodeEditorTypes::Actions &actions() const { return m_actions; }
    const CodeEditorTypes::Info &info() const { return m_info; }

private:
    void didChangeText(CodeEditorViewController *, const QString &text) override;
    void didChangeSelections(CodeEditorViewController *, const std::vector<CharacterRange> &selections) override;
    void didChangeScrollPosition(CodeEditorViewController *, double position) override;
    void didChangeInfo(CodeEditorViewController *, const CodeEditorTypes::Info &info) override;
    void didChangeActions(CodeEditorViewController *, const CodeEditorTypes::Actions &actions) override;
    void applyDynamicHeight(const CodeEditorTypes::LayoutConfiguration &layout);

    EditorBinding<QString> m_text;
    EditorBinding<CodeEditorTypes::Position> m_position;
    EditorBinding<LocatedMessages> m_messages;
    EditorLanguage m_language;
    EditorEnvironment m_environment;
    CodeEditorTypes::Actions m_actions;
    CodeEditorTypes::Info m_info;
    CodeEditorViewController *m_controller = nullptr;
    QMetaObject::Connection m_extraActionsConnection;
};
