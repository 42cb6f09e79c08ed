#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/language/EditorMessage.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class BoundCodeEditor;
class QAbstractButton;
class DatabaseTab;
class QLabel;
class QMessageBox;
class QShortcut;

// The content of a function-editor tab: the definition of one database routine in the code editor,
// with a Save action that runs the edited definition on the connection after a confirmation. The
// text is taken from the selected tab once, when the view first comes on screen.
class FunctionEditorView : public QWidget {
    Q_OBJECT
public:
    explicit FunctionEditorView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~FunctionEditorView() override;

    // State, for the header and for tests.
    QString functionBody() const { return m_functionBody; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> saveError() const { return m_saveError; }
    DatabaseTab *tab() const;
    // Something differs from the definition as last saved (never before the text has settled).
    bool hasChanges() const;
    bool canSave() const { return hasChanges() && !m_isSaving; }

    // Takes the definition from the selected tab; run each time the view comes on screen.
    void loadFunction();
    // Asks for confirmation before saving; the action of the Save button and of Ctrl+S.
    void requestSave();
    // Runs the editor's text on the connection, one save at a time; never throws (a failure shows
    // in "Save Error").
    QCoro::Task<void> saveFunction();

    // Parts, for tests.
    BoundCodeEditor *editor() const { return m_editor; }
    QAbstractButton *saveButton() const;
    QMessageBox *saveConfirmation() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class SaveButton;

    void buildInterface();
    QWidget *buildHeader();
    void applyEditorEnvironment();
    void applyColours();
    void watchTab(DatabaseTab *tab);
    void presentSaveError();
    // Pushes the state to the widgets.
    void refresh();

    static QCoro::Task<void> runSave(QPointer<FunctionEditorView> self, QString statement);

    ViewEnvironment m_environment;
    QString m_functionBody;
    CodeEditorTypes::Position m_position;
    LocatedMessages m_messages;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    bool m_hasLoaded = false;
    QPointer<DatabaseTab> m_tab;

    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    SaveButton *m_saveButton = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_editorArea = nullptr;
    BoundCodeEditor *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QShortcut *m_saveShortcut = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
