#pragma once

#include "services/notebook/QueryBlockViewModel.h"
#include "ui/editor/CodeEditorViewController.h"
#include "ui/notebook/NotebookBlockController.h"

#include "platform/CoalescedCall.h"

#include <QPointer>

#include <memory>
#include <optional>

struct ApplicationEnvironment;
class Connection;
class DebouncedSave;
class NotebookBlock;
class NotebookBlockModels;
class NotebookDocument;
class QLabel;
class QLineEdit;
class QueryEmptyStateView;
class QueryErrorStateView;
class QuerySplitterView;
class QueryToolbarView;
class SourceDropdownButton;
class TableListViewController;

// What the notebook's block list shows for a query block: the block's connection, output name,
// statement editor, toolbar and results, over the block's view model from the notebook's block models.
// The block list draws the chrome around it (title, actions, resize grip) and starts the first
// load; when the block leaves the notebook it calls releaseSession. The view model belongs to the
// block models and outlives this. A statement edit is saved half a second after typing stops,
// or at once when the controller goes or the application quits.
class QueryBlockController : public NotebookBlockController, public CodeEditorViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int editorTop = 38;
    static constexpr int initialEditorHeight = 100;
    static constexpr int splitterHeight = 6;
    static constexpr int smallestEditorHeight = 60;
    static constexpr int spaceBelowEditor = 100;
    static constexpr double smallestExpandedHeight = 200;
    static constexpr double smallestCollapsedHeight = 100;

    QueryBlockController(std::shared_ptr<NotebookBlock> block, NotebookDocument *document, NotebookBlockModels *blockModels,
                         const ApplicationEnvironment &environment, QWidget *parent = nullptr);
    ~QueryBlockController() override;

    // The widget the block item places.
    QWidget *view() { return this; }
    QueryBlockViewModel *viewModel() const { return m_viewModel; }
    const std::shared_ptr<NotebookBlock> &block() const { return m_block; }

    void loadIfNeeded() override;
    // Runs the block's statement as the editor shows it, the pending save written first; a block
    // without a session connects first. Every Run of the block (its card, its toolbar, Ctrl+Return)
    // takes this path.
    QCoro::Task<void> run() override;
    void releaseSession() override;

    // The toolbar's actions.
    void runQuery();
    void toggleResultsCollapsed();
    // The splitter moved by delta points, positive upward.
    void handleSplitterDrag(double delta);
    void didSelectConnection(const std::shared_ptr<Connection> &connection);
    // Ends an output-name edit: stores the field's text in the configuration.
    void outputNameEditingFinished();

    QString queryText() const { return m_queryText; }
    bool isResultsCollapsed() const { return m_isResultsCollapsed; }
    // The container height the layout records (not applied: the card's height is the block's).
    double recordedBlockHeight() const { return m_blockHeight; }
    double expandedBlockHeight() const { return m_expandedBlockHeight; }
    int editorHeight() const { return m_editorHeight; }
    bool hasPendingSave() const;

    QWidget *blockContainer() const { return m_blockContainer; }
    SourceDropdownButton *connectionButton() const { return m_connectionButton; }
    CodeEditorViewController *editor() const { return m_editor; }
    QueryToolbarView *toolbar() const { return m_toolbar; }
    QuerySplitterView *splitter() const { return m_splitter; }
    TableListViewController *resultsGrid() const { return m_results; }
    QueryEmptyStateView *emptyState() const { return m_emptyState; }
    QueryErrorStateView *errorState() const { return m_errorState; }
    QLineEdit *outputNameField() const { return m_outputNameField; }
    QWidget *outputFieldWrapper() const { return m_outputFieldWrapper; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A live switch of appearance recolours the editor and the output line.
    void changeEvent(QEvent *event) override;

    // The editor's reports: only a text change matters here.
    void didChangeText(CodeEditorViewController *controller, const QString &text) override;
    void didChangeSelections(CodeEditorViewController *, const std::vector<CharacterRange> &) override { }
    void didChangeScrollPosition(CodeEditorViewController *, double) override { }
    void didChangeInfo(CodeEditorViewController *, const CodeEditorTypes::Info &) override { }
    void didChangeActions(CodeEditorViewController *, const CodeEditorTypes::Actions &) override { }

private:
    class BlockContainer;
    class OutputFieldWrapper;

    void buildContent();
    Theme editorTheme() const;
    void applyColours();
    void layoutContent();
    void saveQueryText();
    void applyResultsCollapsedState();
    void scheduleViewModelUpdate();
    void applyViewModel();
    void updateResultsVisibility();
    void updateConnectionButton();
    static QCoro::Task<void> selectConnection(QPointer<QueryBlockViewModel> viewModel,
                                              std::shared_ptr<Connection> connection);

    std::shared_ptr<NotebookBlock> m_block;
    QPointer<NotebookDocument> m_document;
    const ApplicationEnvironment &m_environment;
    QPointer<QueryBlockViewModel> m_viewModel;
    QString m_queryText;
    bool m_isResultsCollapsed = true;
    double m_blockHeight = 0;
    double m_expandedBlockHeight = 0;
    int m_editorHeight = initialEditorHeight;
    CoalescedCall m_viewModelUpdate{[this] { applyViewModel(); }};
    quint64 m_shownEndedRuns = 0;

    QWidget *m_blockContainer = nullptr;
    SourceDropdownButton *m_connectionButton = nullptr;
    CodeEditorViewController *m_editor = nullptr;
    QueryToolbarView *m_toolbar = nullptr;
    QuerySplitterView *m_splitter = nullptr;
    TableListViewController *m_results = nullptr;
    QueryEmptyStateView *m_emptyState = nullptr;
    QueryErrorStateView *m_errorState = nullptr;
    QLabel *m_outputLabel = nullptr;
    QLineEdit *m_outputNameField = nullptr;
    QWidget *m_outputFieldWrapper = nullptr;
    std::unique_ptr<DebouncedSave> m_save;
};
