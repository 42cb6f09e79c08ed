/*
 * Builds the widgets of one query block and keeps them in step with the query's view model. Edits
 * travel down: typed text waits in m_queryText until the debounced save hands it to the view
 * model, while a chosen connection or a finished output name goes there directly. Changes travel
 * back through the view model's changed signal, which schedules a pass of applyViewModel over the
 * grid, the error view and the connection button. Children are placed by hand in layoutContent
 * from the editor height and the collapsed flag, so buildContent has to finish before the first
 * layout.
 */
#include "ui/notebook/query/QueryBlockController.h"

#include "model/Connection.h"
#include "model/notebook/NotebookBlock.h"
#include "services/ApplicationEnvironment.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/DebouncedSave.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "ui/editor/CodeView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableListViewController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/query/QuerySplitterView.h"
#include "ui/notebook/query/QueryStateViews.h"
#include "ui/notebook/query/QueryToolbarView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// What a new Convex block's editor starts with.
const QString convexTemplate = QStringLiteral("export default query({\n  handler: async (ctx) => {\n    console.log(\"Write and "
                                              "test your query function here!\");\n    return await ctx.db.query(\"table_name\").take(10);\n  },\n})");

// Empty when the block has no configuration yet; otherwise whatever fromRawValue makes of the
// stored raw type.
std::optional<DatabaseType> configuredType(const std::optional<QueryBlockConfig> &config)
{
    return config ? fromRawValue<DatabaseType>(config->databaseType) : std::nullopt;
}

// A block with no known type, and every type other than Convex and MongoDB, gets the SQLite
// language.
EditorLanguage languageFor(std::optional<DatabaseType> type)
{
    if (type == DatabaseType::convex)
        return EditorLanguage::javaScript();
    if (type == DatabaseType::mongodb)
        return EditorLanguage::mongoDB();
    return EditorLanguage::sqlite();
}

// Qt adds KeypadModifier to the keypad's Enter, so it is masked out before the comparison: Ctrl
// with either Enter key matches. Any further modifier, as in Ctrl+Shift+Return, makes the
// comparison fail and the key goes on to the editor.
bool isRunKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

} // namespace

// The rounded surface of the block's content; it lays its children out at the block's sizes.
class QueryBlockController::BlockContainer : public QWidget {
public:
    BlockContainer(QueryBlockController *owner, QWidget *parent) : QWidget(parent), m_owner(owner) { }

protected:
    // The children sit in no QLayout, so each change of size has to place them again here.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_owner->layoutContent();
    }

private:
    QueryBlockController *m_owner;
};

// The bordered box round the output name.
class QueryBlockController::OutputFieldWrapper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the whole 1-pixel stroke inside the widget: on a 120-pixel
        // width the path runs from 0.5 to 119.5 and the stroke covers 0 to 120.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The order of the steps matters. The text is read before buildContent puts it in the editor, and
// the height is set before applyResultsCollapsedState copies it as the height to return to on
// expanding.
QueryBlockController::QueryBlockController(std::shared_ptr<NotebookBlock> block, NotebookDocument *document,
                                           NotebookBlockModels *blockModels,
                                           const ApplicationEnvironment &environment, QWidget *parent)
    : NotebookBlockController(parent), m_block(std::move(block)), m_document(document), m_environment(environment),
      m_viewModel(blockModels->queryViewModel(m_block))
{
    if (m_viewModel->config())
        m_queryText = m_viewModel->config()->queryText;
    // The editor reports to this controller and didChangeText uses m_save without a check, so the
    // save has to exist before buildContent creates the editor.
    m_save = std::make_unique<DebouncedSave>([this] { saveQueryText(); });
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_blockContainer = new BlockContainer(this, this);
    root->addWidget(m_blockContainer);
    buildContent();
    m_blockHeight = std::max(m_block->blockHeight(), smallestExpandedHeight);
    applyResultsCollapsedState();
    connect(m_viewModel, &QueryBlockViewModel::changed, this, &QueryBlockController::scheduleViewModelUpdate);
}

QueryBlockController::~QueryBlockController()
{
    // A statement still waiting for its save is written while the view model is known.
    m_save.reset();
}

void QueryBlockController::buildContent()
{
    const std::optional<QueryBlockConfig> &config = m_viewModel->config();
    const std::optional<DatabaseType> type = configuredType(config);
    // The callbacks given to the child widgets hold this guarded pointer, so a call that comes
    // after the controller has gone does nothing.
    QPointer<QueryBlockController> self(this);

    m_connectionButton = new SourceDropdownButton(
        m_document->connections(), {},
        [self](const std::shared_ptr<Connection> &connection) {
            if (self)
                self->didSelectConnection(connection);
        },
        {}, m_blockContainer);
    m_connectionButton->setLabel(tr("Connection"));
    updateConnectionButton();

    CodeEditorTypes::LayoutConfiguration layout;
    layout.wrapText = true;
    layout.dynamicHeight = false;
    CodeEditorTypes::IndentationConfiguration indentation;
    indentation.preference = CodeEditorTypes::IndentationConfiguration::Preference::preferSpaces;
    indentation.tabWidth = 2;
    indentation.indentWidth = 2;
    indentation.tabKey = CodeEditorTypes::IndentationConfiguration::TabKey::identsInWhitespace;
    indentation.indentOnReturn = true;
    m_editor = new CodeEditorViewController(languageFor(type), editorTheme(), layout, indentation, this, m_blockContainer);
    // Only a Convex block without text gets the template, and m_queryText takes it too so that
    // queryText() agrees with the editor. A block whose stored text is still empty gets it again
    // the next time a controller is built for it.
    if (m_queryText.isEmpty() && type == DatabaseType::convex)
        m_queryText = convexTemplate;
    m_editor->setText(m_queryText);
    m_editor->codeView()->setAccessibleName(tr("Query editor"));
    // Ctrl+Return runs the block instead of reaching the editor.
    m_editor->codeView()->installEventFilter(this);

    m_toolbar = new QueryToolbarView(
        m_viewModel,
        [self] {
            if (self)
                self->runQuery();
        },
        m_isResultsCollapsed,
        [self] {
            if (self)
                self->toggleResultsCollapsed();
        },
        m_blockContainer);
    m_splitter = new QuerySplitterView(
        [self](double delta) {
            if (self)
                self->handleSplitterDrag(delta);
        },
        m_blockContainer);

    TableListViewController::Configuration grid;
    grid.isReadOnly = true;
    grid.showPaddingRows = false;
    grid.databaseType = type;
    grid.userDefaults = m_environment.userDefaults;
    TableListViewController::State state;
    // The view model may already hold a result from before this controller existed, so the grid
    // starts with it instead of waiting for the next change.
    state.queryResult = m_viewModel->queryResult();
    m_results = new TableListViewController(grid, state, *m_environment.notifications, m_blockContainer);

    m_emptyState = new QueryEmptyStateView(type, m_blockContainer);
    m_errorState = new QueryErrorStateView(m_blockContainer);
    m_errorState->hide();

    m_outputLabel = new QLabel(tr("Output:"), m_blockContainer);
    m_outputLabel->setFont(ViewStyle::font(11));
    m_outputFieldWrapper = new OutputFieldWrapper(m_blockContainer);
    m_outputNameField = new QLineEdit(config ? config->outputName : QString(), m_outputFieldWrapper);
    m_outputNameField->setPlaceholderText(QStringLiteral("output_name"));
    m_outputNameField->setAccessibleName(tr("Output name"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_outputNameField->setFont(mono);
    m_outputNameField->setFrame(false);
    ViewStyle::setClearBase(m_outputNameField);
    connect(m_outputNameField, &QLineEdit::editingFinished, this, &QueryBlockController::outputNameEditingFinished);
    applyColours();

    updateResultsVisibility();
}

Theme QueryBlockController::editorTheme() const
{
    Theme theme = Theme::standardFor(this);
    // With a transparent background the editor shows the surface beneath it in either appearance.
    theme.setBackgroundColour(Qt::transparent);
    return theme;
}

void QueryBlockController::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    ViewStyle::setTextColor(m_outputLabel, SystemColors::color(SystemColor::secondaryLabel, dark));
    ViewStyle::setTextColor(m_outputNameField, SystemColors::color(SystemColor::secondaryLabel, dark));
}

void QueryBlockController::changeEvent(QEvent *event)
{
    NotebookBlockController::changeEvent(event);
    // Palette events can arrive while the editor is not yet built; there is nothing to recolour
    // then, and buildContent applies the current colours itself.
    if (event->type() != QEvent::PaletteChange || !m_editor)
        return;
    applyColours();
    m_editor->setTheme(editorTheme());
}

// Places every child from the container's size, m_editorHeight and the collapsed flag. It uses the
// children without null checks, so it may run only after buildContent.
void QueryBlockController::layoutContent()
{
    const int width = m_blockContainer->width();
    const int height = m_blockContainer->height();
    // The button takes its preferred width but leaves 200 pixels for the output name, and its
    // limit never falls below 40: a 600-pixel block allows 400, a 220-pixel block allows 40.
    const int dropdownWidth = std::min(m_connectionButton->sizeHint().width(), std::max(40, width - 200));
    m_connectionButton->setGeometry(10, 8, dropdownWidth, 24);
    // The button spans 8 to 32, so its middle is at 20; the 22-pixel output box and its label are
    // centred on the same line.
    const int centreY = 8 + 12;
    m_outputFieldWrapper->setGeometry(width - 10 - 120, centreY - 11, 120, 22);
    const int fieldHeight = m_outputNameField->sizeHint().height();
    m_outputNameField->setGeometry(6, (22 - fieldHeight) / 2, 120 - 12, fieldHeight);
    const QSize label = m_outputLabel->sizeHint();
    m_outputLabel->setGeometry(m_outputFieldWrapper->x() - 4 - label.width(), centreY - label.height() / 2, label.width(),
                               label.height());

    const int toolbarHeight = m_toolbar->sizeHint().height();
    // Collapsed, the editor takes all the height the toolbar leaves: 200 high with a 40-pixel
    // toolbar gives 200 - 38 - 40 = 122. Expanded, it keeps the height set by the splitter and the
    // results take the rest: with 400 high and a 100-pixel editor the toolbar starts at 138, the
    // splitter at 178 and the results at 184, leaving them 216.
    const int editorHeight = m_isResultsCollapsed ? std::max(0, height - editorTop - toolbarHeight) : m_editorHeight;
    m_editor->setGeometry(0, editorTop, width, editorHeight);
    const int toolbarTop = editorTop + editorHeight;
    m_toolbar->setGeometry(0, toolbarTop, width, toolbarHeight);
    const int splitterTop = toolbarTop + toolbarHeight;
    const int splitter = m_isResultsCollapsed ? 0 : splitterHeight;
    m_splitter->setGeometry(0, splitterTop, width, splitter);
    const QRect results(0, splitterTop + splitter, width, std::max(0, height - splitterTop - splitter));
    // The grid, the hint and the error view share one rectangle; updateResultsVisibility sees to
    // it that no two of them show together.
    m_results->setGeometry(results);
    m_emptyState->setGeometry(results);
    m_errorState->setGeometry(results);
}

void QueryBlockController::loadIfNeeded()
{
    if (m_viewModel)
        m_viewModel->loadIfNeeded();
}

QCoro::Task<void> QueryBlockController::run()
{
    // The view model is held by a guarded pointer, so once it is gone the base class answers the
    // call.
    if (!m_viewModel)
        return NotebookBlockController::run();
    // What the editor shows is what runs.
    m_save->flush();
    return m_viewModel->run();
}

void QueryBlockController::releaseSession()
{
    if (m_viewModel)
        m_viewModel->releaseSession();
}

bool QueryBlockController::hasPendingSave() const
{
    return m_save->isPending();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// Task object.
void QueryBlockController::runQuery()
{
    run();
}

// Only the copy in m_queryText changes per keystroke. The view model sees the text when m_save
// calls saveQueryText, after the delay or on the flush in run().
void QueryBlockController::didChangeText(CodeEditorViewController *, const QString &text)
{
    m_queryText = text;
    m_save->schedule();
}

void QueryBlockController::saveQueryText()
{
    if (!m_viewModel)
        return;
    m_viewModel->setQueryText(m_queryText);
    m_viewModel->saveConfig();
}

// QLineEdit reports this on Return or when the focus leaves. Without a configuration there is
// nowhere to keep the name, so the text stays in the field only.
void QueryBlockController::outputNameEditingFinished()
{
    if (!m_viewModel || !m_viewModel->config())
        return;
    m_viewModel->setOutputName(m_outputNameField->text());
    m_viewModel->saveConfig();
}

void QueryBlockController::toggleResultsCollapsed()
{
    m_isResultsCollapsed = !m_isResultsCollapsed;
    applyResultsCollapsedState();
    m_toolbar->setCollapsed(m_isResultsCollapsed);
}

// Brings heights, visibility and layout in line with m_isResultsCollapsed, which the caller has
// set beforehand. Collapsing remembers the current height in m_expandedBlockHeight; expanding
// takes it back from there.
void QueryBlockController::applyResultsCollapsedState()
{
    if (m_isResultsCollapsed) {
        m_expandedBlockHeight = m_blockHeight;
        m_splitter->hide();
        m_results->hide();
        m_emptyState->hide();
        m_errorState->hide();
        // With the initial 100-pixel editor and a 40-pixel toolbar the recorded height is 100 + 38
        // + 40 = 178, above the floor of 100.
        const int toolbarHeight = m_toolbar ? m_toolbar->sizeHint().height() : 40;
        // Recorded only: the card keeps the block's height and the editor fills it.
        m_blockHeight = std::max(double(m_editorHeight + editorTop + toolbarHeight), smallestCollapsedHeight);
    } else {
        // The expanded height is written to the block and saved, whereas the collapsed one never
        // reaches the block.
        m_blockHeight = std::max(m_expandedBlockHeight, smallestExpandedHeight);
        m_block->setBlockHeight(m_blockHeight);
        if (m_document)
            m_document->saveBlock(m_block);
        // The splitter always returns, but which of the three result views returns depends on the
        // view model.
        m_splitter->show();
        updateResultsVisibility();
    }
    layoutContent();
}

// Moving up makes the editor shorter, so the delta is subtracted. The floor is applied first and
// the upper limit last. In a block recorded as 200 high the limit is 100: from 100, a drag of 30
// up gives 70, one of 50 up stops at 60, and any drag down stays at 100.
void QueryBlockController::handleSplitterDrag(double delta)
{
    const double limit = m_blockHeight - spaceBelowEditor;
    m_editorHeight = int(std::min(limit, std::max(m_editorHeight - delta, double(smallestEditorHeight))));
    layoutContent();
}

void QueryBlockController::didSelectConnection(const std::shared_ptr<Connection> &connection)
{
    selectConnection(m_viewModel, connection);
}

// Static, with its arguments taken by value, so that nothing in the coroutine refers to the
// controller: the block may be closed while the connection is still being made, and the shared
// pointer keeps the connection alive meanwhile.
QCoro::Task<void> QueryBlockController::selectConnection(QPointer<QueryBlockViewModel> viewModel,
                                                         std::shared_ptr<Connection> connection)
{
    if (!viewModel)
        co_return;
    auto selecting = viewModel->selectConnection(std::move(connection));
    co_await std::move(selecting);
}

// The pass reads the view model's state as it is when it runs, so several changes reported before
// it need no pass of their own.
void QueryBlockController::scheduleViewModelUpdate()
{
    m_viewModelUpdate.schedule();
}

void QueryBlockController::applyViewModel()
{
    if (!m_viewModel)
        return;
    // The result of a run that ended since the last pass is new: it is read from its top.
    const bool runEnded = m_viewModel->endedRunCount() != m_shownEndedRuns;
    // Runs are counted, not flagged, so none is missed between passes: a count going from 3 to 5
    // still scrolls once, and a change that ends no run leaves the reader's scroll position alone.
    m_shownEndedRuns = m_viewModel->endedRunCount();
    // Without a result the grid keeps its old rows; updateResultsVisibility hides it.
    if (m_viewModel->queryResult()) {
        TableListViewController::State state;
        state.queryResult = m_viewModel->queryResult();
        m_results->update(state);
        if (runEnded)
            m_results->coordinator()->showFirstRow();
    }
    updateResultsVisibility();
    updateConnectionButton();
}

// An error wins over a result, and a result over the hint, so a failed run covers an earlier
// result. During a run with neither, all three stay hidden. While collapsed nothing is touched,
// because applyResultsCollapsedState has hidden them and calls this again on expanding.
void QueryBlockController::updateResultsVisibility()
{
    if (!m_viewModel || m_isResultsCollapsed)
        return;
    const bool hasError = bool(m_viewModel->queryError());
    const bool hasResult = bool(m_viewModel->queryResult());
    if (hasError)
        m_errorState->setMessage(*m_viewModel->queryError());
    m_results->setVisible(!hasError && hasResult);
    m_errorState->setVisible(hasError);
    m_emptyState->setVisible(!hasError && !hasResult && !m_viewModel->isExecutingQuery());
}

// Reads m_viewModel without a check, so callers make sure it is alive. Without a configuration the
// button keeps its present title.
void QueryBlockController::updateConnectionButton()
{
    const std::optional<QueryBlockConfig> &config = m_viewModel->config();
    if (!config)
        return;
    const std::optional<DatabaseType> type = configuredType(config);
    m_connectionButton->setTitle(config->connectionName, type ? std::optional(databaseTypeAssetName(*type)) : std::nullopt,
                                 std::nullopt);
}

bool QueryBlockController::eventFilter(QObject *watched, QEvent *event)
{
    // Qt asks with ShortcutOverride before it sends the key press. Accepting it claims the key for
    // the editor, so no shortcut elsewhere takes Ctrl+Return and the KeyPress arrives here.
    if (watched == m_editor->codeView() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isRunKey(key)) {
            // The run starts on the press alone, not on the override that precedes it, nor on
            // repeats from a held key, nor while a query is executing.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && m_viewModel
                && !m_viewModel->isExecutingQuery())
                runQuery();
            // The keys are swallowed even when no run starts, so Ctrl+Return never puts a line
            // break in the statement.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
