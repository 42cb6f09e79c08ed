/*
 * Builds and drives the query tab: a code editor with its toolbar above a results pane, with an AI
 * suggestion popup and a table finder floating over them. The text and the selection live in this
 * view, and the editor reads and writes them through bindings. Each change ends in
 * refreshChrome(), which derives the controls from the current state, while refreshResults()
 * rebuilds the pane only when m_outcomeId has moved on. Runs go through startRun() to the run
 * object, whose signals come back to showRunOutcome() or handleQueryError(). While an inline diff
 * is shown, running and formatting are held back.
 */
#include "ui/sqleditor/SQLEditorView.h"

#include "model/AppNotification.h"
#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/formatters/QueryFormatters.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ai/AIClients.h"
#include "services/ai/AIService.h"
#include "services/agent/BedrockAgentEngine.h"
#include "ui/editor/BoundCodeEditor.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewCompletion.h"
#include "ui/editor/EditorEnvironment.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowReader.h"
#include "ui/sqleditor/AICommandPrompt.h"
#include "ui/sqleditor/AIErrorSuggestionPopup.h"
#include "ui/sqleditor/ResultsPillTabBar.h"
#include "ui/sqleditor/SQLEditorPickerButton.h"
#include "ui/sqleditor/SQLEditorText.h"
#include "ui/sqleditor/SQLResultViews.h"
#include "ui/sqleditor/SplitView.h"
#include "ui/sqleditor/completion/SQLAutocompleteLanguageService.h"
#include "ui/tableactions/CommandPalette.h"
#include "ui/tableactions/CommandPaletteCollectionsList.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

const QString showAIErrorSuggestionsKey = QStringLiteral("showAIErrorSuggestions");

QString convexTemplate()
{
    return QStringLiteral("export default query({\n"
                          "  handler: async (ctx) => {\n"
                          "    console.log(\"Write and test your query function here!\");\n"
                          "    return await ctx.db.query(\"table_name\").take(10);\n"
                          "  },\n"
                          "})");
}

} // namespace

SQLEditorView::SQLEditorView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment), m_instance(environment.instance),
      m_defaults(environment.application ? environment.application->userDefaults : nullptr),
      m_run(new SQLEditorRun(this)),
      m_schemaPicker(new SQLEditorSchemaPicker(m_instance, [this] { return supportsSchemas(); }, this))
{
    setObjectName(QStringLiteral("SQLEditorView"));
    connect(m_run, &SQLEditorRun::outcomeChanged, this, &SQLEditorView::showRunOutcome);
    connect(m_run, &SQLEditorRun::failed, this, &SQLEditorView::handleQueryError);
    connect(m_run, &SQLEditorRun::executionEnded, this, &SQLEditorView::refreshChrome);
    connect(m_schemaPicker, &SQLEditorSchemaPicker::changed, this, &SQLEditorView::refreshChrome);
    buildInterface();
    // The theme is chosen when the environment is set, so a change of appearance has to set it
    // again. Without the new outcome number, refreshResults() would take the pane for current and
    // keep the old widgets.
    m_environment.application->notifications->observe(this, QStringLiteral("appAppearanceDidChange"),
                                                      [this](const QVariantMap &) {
                                                          applyEditorEnvironment();
                                                          // The result views take their colours when built.
                                                          ++m_outcomeId;
                                                          refresh();
                                                      });
    // The labels, the editor language and the schema support all follow from the database type, so
    // they are derived again when it changes.
    if (m_instance && m_instance->connection())
        connect(m_instance->connection(), &Connection::databaseTypeChanged, this, [this] { refresh(); });
    refresh();
}

SQLEditorView::~SQLEditorView() = default;

AICommandPrompt *SQLEditorView::commandPrompt() const
{
    return m_prompt;
}

QueryFormatters *SQLEditorView::queryFormatters() const
{
    // The instance's own environment comes first, and the view's is the fallback. The result can
    // be null, in which case formatQuery() does nothing.
    const ApplicationEnvironment *application = m_instance ? &m_instance->environment() : m_environment.application;
    return application ? application->formatters : nullptr;
}

DatabaseType SQLEditorView::databaseType() const
{
    // Without a connection the view behaves as for PostgreSQL, so supportsSchemas() is then true
    // as well.
    return m_instance && m_instance->connection() ? m_instance->connection()->databaseType() : DatabaseType::postgres;
}

QString SQLEditorView::selectedText() const
{
    return SQLEditorText::selectedText(m_sqlQuery, m_position);
}

int SQLEditorView::currentLineIndex() const
{
    return SQLEditorText::currentLineIndex(m_sqlQuery, m_position);
}

bool SQLEditorView::supportsSchemas() const
{
    return databaseType() == DatabaseType::postgres || databaseType() == DatabaseType::supabase;
}

bool SQLEditorView::isDocumentDatabase() const
{
    return databaseType() == DatabaseType::mongodb || databaseType() == DatabaseType::convex;
}

std::optional<QString> SQLEditorView::schemaForExecution() const
{
    // An empty choice is turned into no value, so that a run never receives an empty schema name
    // from here.
    if (supportsSchemas() && !m_schemaPicker->selectedSchema().isEmpty())
        return m_schemaPicker->selectedSchema();
    return std::nullopt;
}

QString SQLEditorView::queryLanguageName() const
{
    switch (databaseType()) {
    case DatabaseType::convex:
        return QStringLiteral("Convex");
    case DatabaseType::mongodb:
        return QStringLiteral("MongoDB");
    default:
        return QStringLiteral("SQL");
    }
}

QString SQLEditorView::placeholderText() const
{
    switch (databaseType()) {
    case DatabaseType::convex:
        return tr("Start writing a Convex query or type");
    case DatabaseType::mongodb:
        return tr("Start writing a MongoDB query or type");
    default:
        return tr("Start writing SQL or type");
    }
}

QString SQLEditorView::emptyResultsHint() const
{
    return isDocumentDatabase() ? tr("Write a query and press") : tr("Write a SQL query and press");
}

QString SQLEditorView::statusText() const
{
    // The last error goes along with the figures of the last run; when there is one, the failure
    // text wins.
    const std::optional<SQLEditorRun::Error> &failure = m_run->lastError();
    return SQLEditorText::statusText(m_run->lastExecutionTime(), m_run->lastRowCount(),
                                     failure ? std::optional(failure->seconds) : std::nullopt);
}

QString SQLEditorView::runButtonText() const
{
    // A blank selection still reads "Run", in step with textToRun(), which then takes the whole
    // text. The view refers to a temporary string that lives only until this expression ends, so
    // it must not be stored.
    return QStringView(selectedText()).trimmed().isEmpty() ? tr("Run") : tr("Run Selection");
}

bool SQLEditorView::canRun() const
{
    // Views, not trimmed copies: a script of many megabytes is read here at every change of the chrome.
    return !(QStringView(m_sqlQuery).trimmed().isEmpty() && QStringView(selectedText()).trimmed().isEmpty())
           && !m_run->isExecuting() &&
           !m_aiFix.showingInlineDiff();
}

bool SQLEditorView::canFormat() const
{
    // The same two conditions that formatQuery() checks for itself, so the button and the shortcut
    // are not offered when formatting would do nothing.
    return !QStringView(m_sqlQuery).trimmed().isEmpty() && !m_aiFix.showingInlineDiff();
}

QColor SQLEditorView::dividerColor() const
{
    // The order decides the colour: an error wins over a run under way, and the plain separator
    // colour is left for the rest.
    if (m_run->lastError())
        return SystemColors::withOpacity(SystemColors::current(SystemColor::systemRed, this), 0.5);
    if (m_run->isExecuting())
        return SystemColors::current(NamedTint::runningDivider, this);
    return SystemColors::current(SystemColor::separator, this);
}

bool SQLEditorView::showAIErrorSuggestions() const
{
    // The setting counts as on until it has been stored otherwise, and also when there is no store
    // at all.
    return !m_defaults || m_defaults->boolValue(showAIErrorSuggestionsKey, true);
}

void SQLEditorView::setShowAIErrorSuggestions(bool on)
{
    // Without a store the new value is kept nowhere, and the refresh below sets the switch back to
    // on.
    if (m_defaults)
        m_defaults->set(showAIErrorSuggestionsKey, on);
    refreshChrome();
}

// Creates the widgets once and leaves their texts, colours and enabled states to refreshChrome(),
// which the constructor reaches through refresh() afterwards.
void SQLEditorView::buildInterface()
{
    auto *editorColumn = new QWidget;
    editorColumn->setObjectName(QStringLiteral("SQLEditorColumn"));
    auto *column = new QVBoxLayout(editorColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_editorLayer = new QWidget(editorColumn);
    auto *layer = new QVBoxLayout(m_editorLayer);
    layer->setContentsMargins(0, 10, 0, 0);
    // This needs m_editorLayer, since the environment is attached to that widget.
    applyEditorEnvironment();

    // Only a starting value: refreshChrome() sets the language that fits the database type.
    EditorLanguage language = EditorLanguage::sqlite();
    // The bindings make m_sqlQuery and m_position the source for the editor. Typing or moving the
    // caret writes them back and refreshes the chrome, because the run label, the placeholder and
    // the enabled states depend on both. The marks influence none of these, so their setter only
    // stores them.
    m_editor = new BoundCodeEditor(
        EditorBinding<QString>{[this] { return m_sqlQuery; },
                               [this](const QString &text) {
                                   m_sqlQuery = text;
                                   refreshChrome();
                               }},
        EditorBinding<CodeEditorTypes::Position>{[this] { return m_position; },
                                                 [this](const CodeEditorTypes::Position &position) {
                                                     m_position = position;
                                                     refreshChrome();
                                                 }},
        EditorBinding<LocatedMessages>{[this] { return m_messages; },
                                       [this](const LocatedMessages &messages) { m_messages = messages; }},
        language, *m_environment.application->notifications, true, m_editorLayer);
    layer->addWidget(m_editor);
    // Lets eventFilter() see key presses before the code view can claim them for its own bindings.
    m_editor->viewController()->codeView()->installEventFilter(this);
    m_editor->viewController()->codeView()->setAccessibleName(tr("Query"));

    m_placeholder = new QLabel(m_editorLayer);
    m_placeholder->setObjectName(QStringLiteral("SQLEditorPlaceholder"));
    // The label lies over the first line, so clicks have to pass through it to reach the editor.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setTextFormat(Qt::RichText);
    column->addWidget(m_editorLayer, 1);
    column->addWidget(buildToolbar());

    // The popup is a child of the whole view and sits in no layout, so placeOverlays() has to size
    // and move it. Its three callbacks are the possible answers to a suggestion.
    m_popup = new AIErrorSuggestionPopup(
        queryLanguageName(), [this] { acceptAndRunSuggestion(); }, [this] { acceptSuggestion(); },
        [this] { rejectSuggestion(); }, m_instance ? m_instance->environment().analytics : nullptr, this);
    m_popup->hide();

    m_resultsArea = new QWidget;
    m_resultsArea->setObjectName(QStringLiteral("SQLEditorResults"));
    m_resultsLayout = new QVBoxLayout(m_resultsArea);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);

    SplitView::Settings settings;
    settings.direction = SplitViewDirection::vertical;
    // The ratio is kept in m_splitRatio and reached through the two callbacks, so placeOverlays()
    // can work out the editor column from the same number.
    m_split = new SplitView(editorColumn, m_resultsArea, settings, [this] { return m_splitRatio; },
                            [this](double split) { m_splitRatio = split; }, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_split);
    // The split view was created after the popup and would otherwise be stacked on top of it.
    m_popup->raise();

    // The window keeps track of the page that hosts the tab, for Ctrl+K.
    new WindowReader(this, [](QWidget *) {});

    const auto shortcut = [this](QKeySequence keys, auto action) {
        // The shortcut must be a direct child of the view, since eventFilter() looks for it there.
        // The context limits it to times when the focus is within this tab, so several open
        // editors do not compete for the same key.
        auto *item = new QShortcut(keys, this);
        item->setContext(Qt::WidgetWithChildrenShortcut);
        connect(item, &QShortcut::activated, this, action);
        return item;
    };
    // These two are kept as members because refreshChrome() switches them on and off; the others
    // stay enabled.
    m_runShortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { runQuery(); });
    m_formatShortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [this] { formatQuery(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { postSwitchDatabaseShortcut(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { openAICommandPrompt(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { openFindTables(); });
}

QWidget *SQLEditorView::buildToolbar()
{
    auto *toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("SQLEditorToolbar"));
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // Short of room, the status and the picker give way, each ending in an ellipsis and telling its
    // whole text as its tooltip; the buttons keep their size.
    m_status = new ElidedLabel(toolbar);
    m_status->setObjectName(QStringLiteral("SQLEditorStatus"));
    m_status->setFont(ViewStyle::font(TextStyle::callout));
    row->addWidget(m_status);
    row->addStretch();

    m_formatButton = makeToolbarIconButton(QStringLiteral("wand.and.stars"), [this] { formatQuery(); }, toolbar);
    new CustomTooltip(m_formatButton,
                      TooltipSpec{isDocumentDatabase() ? tr("Format Query") : tr("Format SQL"), 1.5,
                                  TooltipPosition::bottom, std::nullopt,
                                  KeyboardShortcut{{KeyboardModifier::command()}, QStringLiteral("i")}, 8});
    row->addWidget(m_formatButton);

    // The AI error-suggestion switch: the sparkles symbol on a plate that shows while it is on.
    m_aiSwitch = new IconButton(ButtonStyle::ToggleIconButtonStyle, QStringLiteral("sparkles"), toolbar);
    m_aiSwitch->setCheckable(true);
    m_aiSwitch->setAccessibleName(tr("AI error suggestions"));
    // clicked is used instead of toggled because refreshChrome() calls setChecked(), which would
    // emit toggled and flip the setting again. The click has already changed the button's own
    // state, but the stored setting decides what it shows in the end.
    connect(m_aiSwitch, &QAbstractButton::clicked, this, [this] { setShowAIErrorSuggestions(!showAIErrorSuggestions()); });
    // Starts out empty; refreshChrome() fills in the text, which depends on whether the switch is
    // on.
    m_aiSwitchTooltip = new CustomTooltip(m_aiSwitch, TooltipSpec{});
    row->addWidget(m_aiSwitch);

    m_picker = new SQLEditorPickerButton([this](QMenu *menu) { fillPickerMenu(menu); }, toolbar);
    m_picker->setObjectName(QStringLiteral("SQLEditorPicker"));
    row->addWidget(m_picker);

    // The Run button: "Run" or "Run Selection", then a spinner while a run is under way, else the shortcut.
    m_runButton = new IconButton(ButtonStyle::RunButtonStyle, QString(), toolbar);
    m_runButton->setAccessoryText(KeyboardModifier::command().symbol + QStringLiteral("⏎"));
    m_runButton->setObjectName(QStringLiteral("SQLEditorRunButton"));
    connect(m_runButton, &QAbstractButton::clicked, this, [this] { runQuery(); });
    row->addWidget(m_runButton);
    return toolbar;
}

void SQLEditorView::applyEditorEnvironment()
{
    Theme theme = AppearanceService::isDarkFor(this) ? Theme::standardDark() : Theme::standardLight();
    // A transparent background lets whatever lies behind the editor layer show through.
    theme.setColour(Theme::Colour::background, Qt::transparent);
    EditorEnvironment environment;
    environment.theme = theme;
    environment.layoutConfiguration.wrapText = true;
    environment.layoutConfiguration.dynamicHeight = false;
    EditorEnvironment::set(m_editorLayer, environment);
}

void SQLEditorView::refresh()
{
    refreshChrome();
    refreshResults();
}

// Derives every control from the current state instead of tracking what changed, so it can be
// called at any time and in any number. It runs at each edit and caret move, so costly work does
// not belong here.
void SQLEditorView::refreshChrome()
{
    // State may change before buildInterface() has created the editor, and then there is nothing
    // to update yet.
    if (!m_editor)
        return;
    EditorLanguage language;
    switch (databaseType()) {
    case DatabaseType::mongodb:
        language = EditorLanguage::mongoDB();
        break;
    case DatabaseType::convex:
        language = EditorLanguage::javaScript();
        break;
    default:
        // The SQL kinds share one language. The completion service is null until comeOnScreen()
        // has made it, so the language is set again at each refresh.
        language = EditorLanguage::sqlite(m_sqlLanguageService);
        break;
    }
    m_editor->setLanguage(language);
    m_editor->update();

    const QString secondary = SystemColors::current(SystemColor::secondaryLabel, this).name(QColor::HexArgb);
    m_placeholder->setVisible(m_sqlQuery.isEmpty());
    // The editor's own font, so the placeholder sits on the first line as typed text would.
    m_placeholder->setFont(m_editor->viewController()->codeView()->theme().font());
    // The label shows rich text, so the translated hint is escaped. All four arguments go into a
    // single arg() call, which fills them in one pass; a percent sign inside one of them is then
    // not taken for another placeholder.
    m_placeholder->setText(QStringLiteral("<span style='color:%1'>%2 "
                                          "<span style='border:1px solid; padding:2px 4px'>%3L</span> %4</span>")
                               .arg(secondary, placeholderText().toHtmlEscaped(), KeyboardModifier::command().symbol,
                                    tr("to generate a query")));
    m_placeholder->adjustSize();

    ViewStyle::setTextColor(m_status, SystemColors::current(SystemColor::secondaryLabel, this));
    m_status->setText(statusText());
    m_formatButton->setEnabled(canFormat());
    // Disabled along with the button. eventFilter() skips disabled shortcuts, so the key then goes
    // to the code editor.
    m_formatShortcut->setEnabled(canFormat());
    const bool aiOn = showAIErrorSuggestions();
    m_aiSwitch->setChecked(aiOn);
    m_aiSwitchTooltip->setSpec(TooltipSpec{aiOn ? tr("Turn off AI error suggestions") : tr("Turn on AI error suggestions"),
                                           1.5, TooltipPosition::bottom, std::nullopt, std::nullopt, 8});
    m_runButton->setText(runButtonText());
    m_runButton->setEnabled(canRun());
    m_runButton->setSpinning(m_run->isExecuting());
    // The label switches between "Run" and "Run Selection", so the layout has to ask for the size
    // again.
    m_runButton->updateGeometry();
    // While a fix is shown, Ctrl+Return belongs to the suggestion bar.
    m_runShortcut->setEnabled(!m_aiFix.showingInlineDiff());

    m_picker->setLabel(supportsSchemas() ? tr("Schema: ") : tr("Database: "), m_schemaPicker->selected());
    m_split->setDividerColor(dividerColor());
    m_popup->setFixLabel(queryLanguageName());
    m_popup->setState(m_aiFix.isLoading(), m_aiFix.suggestion());
    m_popup->setVisible(m_aiFix.isShown());
    // This comes last because placeOverlays() passes over a hidden popup and measures a visible
    // one, so its state and visibility must be settled by now.
    placeOverlays();
}

void SQLEditorView::refreshResults()
{
    // Nothing new has happened since the pane was built. Skipping the rebuild here keeps the
    // result view, with its scrolling and selection, while the user types.
    if (m_resultsShown == m_outcomeId && m_resultContent)
        return;
    m_resultsShown = m_outcomeId;
    // A new outcome shown while the keyboard was on the tabs gives it to the new row's chosen tab.
    const bool tabsHadFocus = m_resultTabs && m_resultTabs->isAncestorOf(QApplication::focusWidget());
    // The focus was looked up before this point because hiding the old content takes it away.
    if (m_resultContent) {
        m_resultsLayout->removeWidget(m_resultContent);
        m_resultContent->hide(); // its deletion waits for the event loop
        m_resultContent->deleteLater();
        m_resultContent = nullptr;
    }
    // Both widgets belong to the content that is about to be deleted, so the pointers must not
    // outlive it.
    m_resultTabs = nullptr;
    m_resultView = nullptr;
    auto *content = new QWidget(m_resultsArea);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const SQLEditorViewState &state = m_run->state();
    switch (state.kind) {
    case SQLEditorViewState::Kind::idle: {
        // The secondary label colour at full strength: fainter, the hint no longer reads at 4.5:1.
        const QString secondary = SystemColors::current(SystemColor::secondaryLabel, this).name(QColor::HexArgb);
        auto *hint = new QLabel(QStringLiteral("<span style='color:%1'>%2 <b>%3⏎</b> %4</span>")
                                    .arg(secondary, emptyResultsHint().toHtmlEscaped(), KeyboardModifier::command().symbol,
                                         tr("to execute")),
                                content);
        hint->setObjectName(QStringLiteral("SQLEditorIdleHint"));
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
        break;
    }
    // The pane stays blank during a run; progress shows in the button's spinner and the divider's
    // colour.
    case SQLEditorViewState::Kind::loading:
        break;
    case SQLEditorViewState::Kind::error:
        // m_aiNotice is handed over when the error view is built, so a later change to it needs a
        // new outcome number to become visible.
        layout->addWidget(new QueryErrorView(state.message,
                                             m_run->lastError() ? m_run->lastError()->databaseError : std::nullopt,
                                             m_aiNotice,
                                             content));
        break;
    case SQLEditorViewState::Kind::loaded: {
        const QList<QueryResult> &results = state.results;
        // makeSelectedResultView() falls back to the first result and therefore needs at least
        // one.
        if (results.isEmpty())
            break;
        // A single result needs no row of tabs, so m_resultTabs stays null for it.
        if (results.size() >= 2) {
            QList<qint64> counts;
            counts.reserve(results.size());
            for (const QueryResult &result : results)
                counts.append(result.totalCount);
            auto *barHolder = new QWidget(content);
            auto *barLayout = new QVBoxLayout(barHolder);
            barLayout->setContentsMargins(8, 6, 8, 6);
            m_resultTabs = new ResultsPillTabBar(counts, m_selectedResultIndex, [this](int index) { selectResult(index); },
                                                 barHolder);
            barLayout->addWidget(m_resultTabs, 0, Qt::AlignLeft);
            if (tabsHadFocus)
                if (ResultPillTab *selected = m_resultTabs->tab(m_resultTabs->selectedIndex()))
                    selected->setFocus(Qt::TabFocusReason);
            layout->addWidget(barHolder);
            auto *divider = new QWidget(content);
            divider->setFixedHeight(1);
            ViewStyle::setBackground(divider, SystemColors::current(SystemColor::separator, this));
            layout->addWidget(divider);
        }
        m_resultView = makeSelectedResultView(content);
        layout->addWidget(m_resultView, 1);
        break;
    }
    }
    m_resultContent = content;
    m_resultsLayout->addWidget(content);
}

QWidget *SQLEditorView::makeSelectedResultView(QWidget *parent) const
{
    const QList<QueryResult> &results = m_run->state().results;
    // An index outside the list falls back to the first result: index 3 with two results gives 0.
    // The list itself must not be empty.
    const int index = m_selectedResultIndex >= 0 && m_selectedResultIndex < results.size() ? m_selectedResultIndex : 0;
    return makeQueryResultView(results[index], *m_environment.application->notifications, parent);
}

void SQLEditorView::placeOverlays()
{
    // The placeholder starts where typed text would, past the gutter's line numbers.
    CodeView *code = m_editor->viewController()->codeView();
    // firstRect() answers in the viewport's coordinates, while the label is a child of the editor
    // layer, so the point has to be mapped.
    m_placeholder->move(code->viewport()->mapTo(m_editorLayer, code->firstRect(CharacterRange{0, 0}).topLeft()));
    if (m_prompt && !m_prompt->isHidden()) {
        m_prompt->adjustSize();
        // The prompt follows the line it was opened for: line number 3 gives y = 8 + 16 * 3 = 56.
        m_prompt->move(38, 8 + 16 * m_prompt->cursorLineNumber());
        m_prompt->raise();
    }
    const QRect column = m_split->layout(SplitView::Settings{}, m_split->size(), m_splitRatio).first.toRect();
    if (!m_popup->isHidden()) {
        m_popup->adjustSize();
        // Centred over the column and kept from starting left of it: a column of 800 and a popup
        // of 500 give x = 150, while a column of 400 gives 0 rather than -50.
        m_popup->move(std::max(0, (column.width() - m_popup->width()) / 2),
                      std::max(0, column.bottom() - m_popup->height() - 10 - 46));
        m_popup->raise();
    }
    if (m_findTables) {
        // Over the foot of the editor as the floating bar's palette sits over the grid's, as wide as
        // the column allows.
        m_findTables->setFixedWidth(std::max(std::min(520, width() - 20), 0));
        m_findTables->adjustSize();
        m_findTables->move(std::max(0, (width() - m_findTables->width()) / 2),
                           std::max(0, column.bottom() - m_findTables->height() - 10 - 46));
        m_findTables->raise();
    }
}

void SQLEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlays are in no layout, so nothing else moves them when the view changes size.
    placeOverlays();
}

bool SQLEditorView::eventFilter(QObject *watched, QEvent *event)
{
    // The tab's keys win over the code editor's own bindings: a key one of its shortcuts takes while
    // enabled (Ctrl+Return runs; Escape answers the suggestion only while it is offered).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter arrives as a key of its own with an extra modifier. Both are evened
        // out here, so Ctrl with either Enter key matches Ctrl+Return.
        const int k = key->key() == Qt::Key_Enter ? int(Qt::Key_Return) : key->key();
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(k)));
        // Only the view's own shortcuts count; those of nested widgets such as the popup's
        // children are left out.
        for (const QShortcut *own : findChildren<QShortcut *>(Qt::FindDirectChildrenOnly))
            if (own->isEnabled() && own->key() == pressed)
                return true; // left unaccepted: the shortcut map takes it
    }
    return QWidget::eventFilter(watched, event);
}

void SQLEditorView::openFindTables()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab)
        return;
    // The palette is already open, so the key brings the focus back to it instead of building a
    // second one.
    if (m_findTables) {
        m_findTables->findChild<CommandPalette *>()->setFocus();
        return;
    }
    // The palette of a table tab's floating bar: its search row under the list of the connection's
    // tables, views, collections and routines.
    m_findTables = new QFrame(this);
    m_findTables->setObjectName(QStringLiteral("SQLEditorFindTables"));
    // The selector names this one frame, so the border and the background do not spread to the
    // widgets inside it.
    m_findTables->setStyleSheet(QStringLiteral("#SQLEditorFindTables { background: %1; border-radius: 14px; border: 1px solid %2; }")
                                    .arg(SystemColors::current(SystemColor::controlBackground, this).name(QColor::HexArgb),
                                         SystemColors::current(SystemColor::separator, this).name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(m_findTables);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *list = new CommandPaletteCollectionsList(m_instance, tab->id(), m_findTables);
    auto *palette = new CommandPalette(true, m_findTables);
    layout->addWidget(list);
    layout->addWidget(palette);
    // Either half can close the palette. The search text flows one way, from the input row to the
    // list above it.
    list->onBack = [this] { closeFindTables(); };
    palette->onBack = [this] { closeFindTables(); };
    palette->onSearchTextChanged = [list](const QString &text) { list->setSearchText(text); };
    list->setSearchText(QString());
    m_findTables->show();
    placeOverlays();
}

void SQLEditorView::closeFindTables()
{
    if (!m_findTables)
        return;
    // Read before hiding, which would move the focus. The editor gets it back only if the palette
    // had it, so closing does not pull it away from another place.
    const bool hadFocus = m_findTables->isAncestorOf(QApplication::focusWidget());
    m_findTables->hide();
    // The close can be called from a callback of one of the palette's own children, so deleting at
    // once would destroy the caller in the middle of its work.
    m_findTables->deleteLater();
    m_findTables = nullptr;
    if (hadFocus)
        m_editor->viewController()->codeView()->setFocus(Qt::OtherFocusReason);
}

void SQLEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Only being shown by the application, as on a change of tab, counts as coming on
    // screen.
    if (!event->spontaneous())
        comeOnScreen();
}

void SQLEditorView::comeOnScreen()
{
    // Document databases use no SQL completion, so a service left from another type is dropped.
    // For the others it is created once and kept for later visits.
    if (isDocumentDatabase())
        m_sqlLanguageService.reset();
    else if (!m_sqlLanguageService && m_instance)
        m_sqlLanguageService = std::make_shared<SQLAutocompleteLanguageService>(m_instance);
    // The task is not awaited: the view appears at once, and the picker's changed signal leads to
    // refreshChrome() when there is something new to show.
    loadPickerOptions();
    if (m_instance) {
        DatabaseTab *tab = m_instance->selectedTab();
        if (tab && tab->type() == DatabaseTab::TabType::sqlEditor && tab->initialQuery()) {
            m_sqlQuery = *tab->initialQuery();
            // The query is taken only once. Left in place, it would overwrite the user's edits the
            // next time the tab is shown.
            tab->setInitialQuery(std::nullopt);
            if (tab->autoRunInitialQuery()) {
                // Cleared before the run starts, so that coming back to the tab does not run the
                // statement again.
                tab->setAutoRunInitialQuery(false);
                // This has to happen before startRun(), which reads the schema from the picker.
                if (supportsSchemas() && tab->databaseSchema() && !tab->databaseSchema()->isEmpty())
                    m_schemaPicker->setSelectedSchema(*tab->databaseSchema());
                refreshChrome();
                // Only the agent opens a tab that runs at once; its statement must not write, even
                // when it slipped past the agent's keyword check. Later runs are the user's.
                startRun(isDocumentDatabase() ? std::nullopt : std::optional(BedrockAgentEngine::readLimits()));
            }
        }
    }
    // Checked after the initial query, which thus wins over the template. The check repeats at
    // every visit, so a Convex editor left empty gets the template again.
    if (m_sqlQuery.isEmpty() && databaseType() == DatabaseType::convex)
        m_sqlQuery = convexTemplate();
    warmUpCredentials();
    refresh();
}

namespace {

// The pointer is taken by value because the coroutine may outlast its caller, and a reference
// would then dangle. The failure is only logged, as nobody awaits this task.
QCoro::Task<void> fetchCredentialsIgnoringFailure(QPointer<CognitoCredentialManager> manager)
{
    if (!manager)
        co_return;
    try {
        co_await manager->getCredentials();
    } catch (const std::exception &error) {
        qDebug("AI credential warm-up failed: %s", error.what());
    }
}

} // namespace

void SQLEditorView::warmUpCredentials()
{
    AIClients *clients = m_instance ? m_instance->environment().aiClients : nullptr;
    // Without settings there is nothing to fetch.
    if (!clients || !clients->notConfiguredMessage().isEmpty())
        return;
    // Started and left to itself, so showing the tab does not wait for the credentials.
    fetchCredentialsIgnoringFailure(QPointer<CognitoCredentialManager>(&clients->credentialManager()));
}

void SQLEditorView::setSqlQuery(const QString &text)
{
    // The position stays as it was and may no longer fit the new text; the functions in
    // SQLEditorText check it against the text they are given.
    m_sqlQuery = text;
    refreshChrome();
}

void SQLEditorView::setPosition(const CodeEditorTypes::Position &position)
{
    m_position = position;
    refreshChrome();
}

void SQLEditorView::selectResult(int index)
{
    if (index == m_selectedResultIndex)
        return;
    // Stored before the view is built, because makeSelectedResultView() reads the index from here.
    m_selectedResultIndex = index;
    // Another result of the same run: the row stays, only the result under it is built anew.
    if (m_resultView && m_resultContent) {
        if (m_resultTabs)
            m_resultTabs->setSelectedIndex(index);
        // The new view must exist before the old one goes, as replaceWidget() puts it into the
        // same place in the layout.
        QWidget *shown = makeSelectedResultView(m_resultContent);
        // The layout hands back the item it held the old view in: it is ours to delete.
        delete m_resultContent->layout()->replaceWidget(m_resultView, shown);
        // Out of the content at once; its deletion waits for the event loop.
        m_resultView->hide();
        m_resultView->setParent(nullptr);
        m_resultView->deleteLater();
        m_resultView = shown;
        return;
    }
    // No result view is on show to be swapped, so a new outcome number forces the whole pane to be
    // rebuilt.
    ++m_outcomeId;
    refreshResults();
}

void SQLEditorView::setSelectedSchema(const QString &schema)
{
    m_schemaPicker->setSelectedSchema(schema);
    refreshChrome();
}

void SQLEditorView::runQuery()
{
    // A run started by the user carries no read-only limits.
    startRun(std::nullopt);
}

void SQLEditorView::startRun(std::optional<ReadOnlyQueryLimits> readOnly)
{
    // canRun() covers the button, but runQuery() and the automatic run come here directly, so the
    // check is repeated.
    if (m_aiFix.showingInlineDiff())
        return;
    const QString text = SQLEditorText::textToRun(m_sqlQuery, m_position);
    if (text.isEmpty())
        return;
    // Proposals for the text being run would cover its results.
    m_editor->viewController()->codeView()->completion().dismiss();
    // The notice and the chosen result belong to the previous run. They are reset before start(),
    // because the pane reads both when the run reports an outcome.
    m_aiNotice.clear();
    m_selectedResultIndex = 0;
    m_run->start(m_instance ? m_instance->databaseService() : nullptr, text, schemaForExecution(), readOnly);
}

void SQLEditorView::showRunOutcome()
{
    // The new number is what makes refreshResults() replace the pane; refresh() alone would leave
    // it as it is.
    ++m_outcomeId;
    refresh();
}

void SQLEditorView::handleQueryError(quint64 runId, const QString &text, const QString &description)
{
    // The order matters: the old suggestion goes first, so the refresh that shows the error does
    // not show it as well, and a new one is requested only then. The QPointer becomes null if the
    // view is destroyed in the meantime, and the run's number goes along to identify the failure.
    m_aiFix.dropSuggestion();
    showRunOutcome();
    requestAIErrorSuggestion(QPointer<SQLEditorView>(this), text, description, runId);
}

void SQLEditorView::formatQuery()
{
    if (m_aiFix.showingInlineDiff())
        return;
    // The whole text is formatted, even when part of it is selected. Blank text is left alone.
    const QString trimmed = m_sqlQuery.trimmed();
    if (trimmed.isEmpty())
        return;
    QueryFormatters *formatters = queryFormatters();
    if (!formatters)
        return;
    // Written straight to the bound text; the refresh then has the editor updated.
    m_sqlQuery = SQLEditorText::formatForKind(*formatters, trimmed, databaseType());
    refreshChrome();
}

void SQLEditorView::postSwitchDatabaseShortcut()
{
    // The notification carries the window, so that a receiver can tell which one the key was
    // pressed in. The active window stands in when the view's own is not known, and with neither
    // nothing is posted.
    QWidget *window = WindowReader::windowOf(this);
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    m_environment.application->notifications->post(
        AppNotification::switchDatabaseShortcut,
        {{AppNotification::Key::object, QVariant::fromValue<QObject *>(window)}});
}

QCoro::Task<void> SQLEditorView::loadPickerOptions()
{
    return m_schemaPicker->load();
}

void SQLEditorView::fillPickerMenu(QMenu *menu)
{
    const QStringList names = m_schemaPicker->names();
    if (names.isEmpty()) {
        // An empty menu would look broken, so a disabled entry says why there is nothing to
        // choose.
        QAction *empty = menu->addAction(m_schemaPicker->supportsSchemas() ? tr("No schemas available")
                                                                           : tr("No databases available"));
        empty->setEnabled(false);
        return;
    }
    for (const QString &name : names) {
        QAction *action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == m_schemaPicker->selected());
        // The name is captured by value because the action fires long after the loop has ended.
        // The choice goes through the picker, whose changed signal updates the button's label.
        connect(action, &QAction::triggered, this, [this, name] { m_schemaPicker->select(name); });
    }
}
