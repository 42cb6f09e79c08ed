#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"
#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/language/EditorMessage.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/sqleditor/SQLEditorAIFix.h"
#include "ui/sqleditor/SQLEditorRun.h"
#include "ui/sqleditor/SQLEditorSchemaPicker.h"
#include "ui/sqleditor/SQLEditorViewState.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AICommandPrompt;
class AIErrorSuggestionPopup;
class BoundCodeEditor;
class CustomTooltip;
class IconButton;
class ConnectionInstance;
class DatabaseService;
class ElidedLabel;
class QFrame;
class QLabel;
class QueryFormatters;
class QShortcut;
class SQLEditorPickerButton;
class ResultsPillTabBar;
class QVBoxLayout;
class SQLAutocompleteLanguageService;
class SplitView;
class UserDefaults;

// The query editor tab of a connection: the code editor over the results of the last run, a
// toolbar (status, Format, AI switch, schema or database picker, Run), the AI fix of a failed
// statement and the AI prompt. Runs carry an id: only the newest run shows its outcome.
class SQLEditorView : public QWidget {
    Q_OBJECT
public:
    SQLEditorView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~SQLEditorView() override;

    // State, for the toolbar and for tests.
    DatabaseType databaseType() const;
    QString sqlQuery() const { return m_sqlQuery; }
    void setSqlQuery(const QString &text);
    CodeEditorTypes::Position position() const { return m_position; }
    void setPosition(const CodeEditorTypes::Position &position);
    const LocatedMessages &messages() const { return m_messages; }
    const SQLEditorViewState &viewState() const { return m_run->state(); }
    int selectedResultIndex() const { return m_selectedResultIndex; }
    void selectResult(int index);
    bool isExecuting() const { return m_run->isExecuting(); }
    double lastExecutionTime() const { return m_run->lastExecutionTime(); }
    qint64 lastRowCount() const { return m_run->lastRowCount(); }
    bool hasLastError() const { return m_run->lastError().has_value(); }
    bool showingInlineDiff() const { return m_aiFix.showingInlineDiff(); }
    bool isLoadingAISuggestion() const { return m_aiFix.isLoading(); }
    bool showAIErrorSuggestion() const { return m_aiFix.isShown(); }
    std::optional<QString> aiErrorSuggestion() const { return m_aiFix.suggestion(); }
    bool showAIErrorSuggestions() const;
    void setShowAIErrorSuggestions(bool on);
    QString selectedSchema() const { return m_schemaPicker->selectedSchema(); }
    void setSelectedSchema(const QString &schema);
    QList<InformationSchema> availableSchemas() const { return m_schemaPicker->availableSchemas(); }
    QString selectedDatabase() const { return m_schemaPicker->selectedDatabase(); }
    QList<DatabaseWrapper> availableDatabases() const { return m_schemaPicker->availableDatabases(); }
    std::shared_ptr<SQLAutocompleteLanguageService> languageService() const { return m_sqlLanguageService; }

    // Derived values.
    QString selectedText() const;
    int currentLineIndex() const;
    bool supportsSchemas() const;
    bool isDocumentDatabase() const;
    std::optional<QString> schemaForExecution() const;
    QString queryLanguageName() const;
    QString placeholderText() const;
    QString emptyResultsHint() const;
    QString statusText() const;
    QString runButtonText() const;
    bool canRun() const;
    bool canFormat() const;
    QColor dividerColor() const;

    // Actions.
    void runQuery();
    void formatQuery();
    void openAICommandPrompt();
    void postSwitchDatabaseShortcut();
    // Ctrl+P: the command palette over the editor, as a table tab opens it over its grid; Escape
    // or an opened entry closes it.
    void openFindTables();
    void closeFindTables();
    void acceptAndRunSuggestion();
    void acceptSuggestion();
    void rejectSuggestion();
    QCoro::Task<void> loadPickerOptions();

    // Parts, for tests.
    BoundCodeEditor *editor() const { return m_editor; }
    QWidget *resultsArea() const { return m_resultsArea; }
    QWidget *resultContent() const { return m_resultContent; }
    AIErrorSuggestionPopup *suggestionPopup() const { return m_popup; }
    AICommandPrompt *commandPrompt() const;
    SplitView *splitView() const { return m_split; }
    SQLEditorPickerButton *pickerButton() const { return m_picker; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startRun(std::optional<ReadOnlyQueryLimits> readOnly);

    void buildInterface();
    QWidget *buildToolbar();
    void applyEditorEnvironment();
    void comeOnScreen();
    void warmUpCredentials();

    void showRunOutcome();
    void handleQueryError(quint64 runId, const QString &text, const QString &description);

    static QCoro::Task<void> requestAIErrorSuggestion(QPointer<SQLEditorView> self, QString query,
                                                      QString errorDescription, quint64 runId);
    static QCoro::Task<QString> generateAIErrorFix(QPointer<SQLEditorView> self, QString query, QString errorDescription);
    QString aiNotConfiguredMessage() const;
    // The environment's formatters; none where the editor has no environment.
    QueryFormatters *queryFormatters() const;
    void beginAIErrorSuggestion(const QString &query);
    void applyAIErrorSuggestion(const QString &suggestion);
    void failAIErrorSuggestion();

    // The picker's menu: one item per name, the chosen one checked.
    void fillPickerMenu(QMenu *menu);

    void applyPromptPiece(const QString &piece, bool first);

    // Pushes the state to the widgets: the editor, the chrome and, when the shown outcome changed,
    // the results area.
    void refresh();
    void refreshChrome();
    void refreshResults();
    // The view of the chosen result of the shown run.
    QWidget *makeSelectedResultView(QWidget *parent) const;
    void placeOverlays();

    ViewEnvironment m_environment;
    ConnectionInstance *m_instance;
    UserDefaults *m_defaults;

    QString m_sqlQuery;
    SQLEditorRun *m_run;
    int m_selectedResultIndex = 0;
    QString m_aiNotice;
    SQLEditorAIFix m_aiFix;
    std::shared_ptr<SQLAutocompleteLanguageService> m_sqlLanguageService;
    double m_splitRatio = 0.4;
    SQLEditorSchemaPicker *m_schemaPicker;
    CodeEditorTypes::Position m_position;
    LocatedMessages m_messages;

    quint64 m_resultsShown = 0; // the outcome the results area was built for
    quint64 m_outcomeId = 0;    // bumped by every change of the shown outcome
    CharacterRange m_promptRange;
    qint64 m_promptInserted = 0;

    SplitView *m_split = nullptr;
    QWidget *m_editorLayer = nullptr;
    BoundCodeEditor *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    ElidedLabel *m_status = nullptr;
    IconButton *m_formatButton = nullptr;
    IconButton *m_aiSwitch = nullptr;
    CustomTooltip *m_aiSwitchTooltip = nullptr;
    SQLEditorPickerButton *m_picker = nullptr;
    IconButton *m_runButton = nullptr;
    QWidget *m_resultsArea = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QWidget *m_resultContent = nullptr;
    ResultsPillTabBar *m_resultTabs = nullptr; // in the content, when the run gave two or more results
    QWidget *m_resultView = nullptr;           // in the content: the chosen result
    AIErrorSuggestionPopup *m_popup = nullptr;
    QPointer<AICommandPrompt> m_prompt;
    QPointer<QFrame> m_findTables;
    QShortcut *m_runShortcut = nullptr;
    QShortcut *m_formatShortcut = nullptr;
};
