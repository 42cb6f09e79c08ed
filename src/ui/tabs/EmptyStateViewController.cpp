/*
 * Builds a search page and keeps it in step with its connection: typing, a notification or the
 * first show leads to refreshResults, which shows either the recent rows or the match list.
 * Matches are positions into m_candidates, a copy of the connected database's list with its folded
 * names cached beside it. Key presses arrive through an application-wide event filter, which moves
 * m_activeIndex or opens a match. Tables open directly on the ConnectionInstance; functions with
 * an oid first fetch their definition in a coroutine that can outlive the page. tearDown ends key
 * handling and observers ahead of the deletion.
 */
#include "ui/tabs/EmptyStateViewController.h"

#include "model/AppNotification.h"
#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "platform/LocalizedSearch.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/RecentTablesService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/KeyShortcuts.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowReader.h"
#include "ui/tabs/OpenQuicklyRows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The comparison is exact and case-sensitive; a type in any other spelling is opened like a table.
bool isFunctionType(const QString &type)
{
    return type == QLatin1String("function") || type == QLatin1String("procedure");
}

// A rounded box with a one-point border: white in light appearance, a faint white in dark.
class RoundedContainer : public QWidget {
public:
    RoundedContainer(qreal borderWidth, QWidget *parent) : QWidget(parent), m_borderWidth(borderWidth) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        const QColor fill = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.06)
                                 : SystemColors::color(NamedTint::white, false);
        // The pen is centred on the path, so half the border would fall outside the widget and be
        // cut off. A width of 1 insets the box by 0.5, a width of 0.5 by 0.25.
        const qreal inset = m_borderWidth / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), m_borderWidth));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 14, 14);
    }

private:
    qreal m_borderWidth;
};

} // namespace

OpenQuicklyMatchList::OpenQuicklyMatchList(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("OpenQuicklyMatchList"));
    setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses its size for all, so the delegate must give every row the
    // same height.
    setUniformItemSizes(true);
    setMouseTracking(true);
    // A click on a row leaves the keyboard focus where it was, so typing can go on. The
    // highlighted row is the model's active index, not a selection of the view.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Every row carries the gap below it; the last one's hangs outside the view.
    setViewportMargins(0, 0, 0, -OpenQuicklyRow::spacing);
}

EmptyStateViewController::EmptyStateViewController(ConnectionInstance *instance, NotificationCenter &notifications,
                                                   QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance)
{
    setObjectName(QStringLiteral("EmptyStateViewController"));
    buildViews();
    // Comes after buildViews because handleKeyDown reads the search field.
    qApp->installEventFilter(this);
    if (m_instance)
        m_notifications.observe(this, AppNotification::connectedDatabaseChanged, [this](const QVariantMap &info) {
            // The notification can come from another connection; only a change of this page's own
            // one matters here.
            if (info.value(AppNotification::Key::object).value<QObject *>() != m_instance)
                return;
            m_resultsRefresh.schedule();
        });
    m_notifications.observe(this, AppNotification::appAppearanceDidChange,
                            [this](const QVariantMap &) { m_appearanceRefresh.schedule(); });
}

EmptyStateViewController::~EmptyStateViewController()
{
    // Removing a filter that is no longer installed does nothing, so this is fine after tearDown
    // and needed when tearDown was not called.
    qApp->removeEventFilter(this);
}

// Stacks the search box, the recent section and the match list from the top, with a stretch below
// that takes the spare height. Both lists start hidden; the first refreshResults decides which one
// appears.
void EmptyStateViewController::buildViews()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_searchContainer = new RoundedContainer(1, this);
    m_searchContainer->setObjectName(QStringLiteral("OpenQuicklySearchBox"));
    m_searchContainer->setFixedHeight(48);
    auto *searchRow = new QHBoxLayout(m_searchContainer);
    searchRow->setContentsMargins(16, 0, 12, 0);
    searchRow->setSpacing(0);
    m_searchIcon = new QLabel(m_searchContainer);
    m_searchIcon->setFixedSize(16, 16);
    m_searchField = new QLineEdit(m_searchContainer);
    m_searchField->setObjectName(QStringLiteral("OpenQuicklyField"));
    m_searchField->setPlaceholderText(tr("Open Quickly"));
    m_searchField->setAccessibleName(tr("Open Quickly"));
    m_searchField->setFont(ViewStyle::font(17));
    m_searchField->setFrame(false);
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_clearButton = makeSearchClearButton(16, m_searchContainer);
    m_clearButton->setObjectName(QStringLiteral("OpenQuicklyClearButton"));
    m_clearButton->setFixedSize(20, 20);
    // Typing goes on in the field.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->hide();
    searchRow->addWidget(m_searchIcon);
    searchRow->addSpacing(8);
    searchRow->addWidget(m_searchField, 1);
    searchRow->addSpacing(4);
    searchRow->addWidget(m_clearButton);
    connect(m_clearButton, &QAbstractButton::clicked, this, &EmptyStateViewController::clearSearch);
    // textEdited fires for the user's edits only, not for clear() or setText(). Code that empties
    // the field must therefore reset the index, the clear button and the results itself, as
    // clearSearch and openSearchResult do.
    connect(m_searchField, &QLineEdit::textEdited, this, &EmptyStateViewController::searchTextDidChange);
    root->addWidget(m_searchContainer);

    m_recentSection = new QWidget(this);
    m_recentSection->setObjectName(QStringLiteral("OpenQuicklyRecent"));
    auto *recentLayout = new QVBoxLayout(m_recentSection);
    recentLayout->setContentsMargins(0, 8, 0, 0);
    recentLayout->setSpacing(0);
    m_recentHeaderLabel = new QLabel(tr("Recent Files"), m_recentSection);
    m_recentHeaderLabel->setFont(ViewStyle::font(15, QFont::DemiBold));
    m_recentHeaderLabel->setContentsMargins(16, 14, 16, 10);
    recentLayout->addWidget(m_recentHeaderLabel);
    m_recentStack = new QVBoxLayout;
    m_recentStack->setSpacing(OpenQuicklyRow::spacing);
    recentLayout->addLayout(m_recentStack);
    m_recentSection->hide();
    root->addWidget(m_recentSection);

    m_dropdownContainer = new RoundedContainer(0.5, this);
    m_dropdownContainer->setObjectName(QStringLiteral("OpenQuicklyMatches"));
    auto *dropdownLayout = new QVBoxLayout(m_dropdownContainer);
    dropdownLayout->setContentsMargins(8, 18, 2, 8);
    dropdownLayout->setSpacing(8);
    m_resultsHeaderLabel = new QLabel(tr("Top matches"), m_dropdownContainer);
    m_resultsHeaderLabel->setFont(ViewStyle::font(TextStyle::callout));
    m_resultsHeaderLabel->setContentsMargins(8, 0, 0, 0);
    dropdownLayout->addWidget(m_resultsHeaderLabel);
    m_matchList = new OpenQuicklyMatchList(m_dropdownContainer);
    // setModel and setItemDelegate take no ownership, so the model and the delegate are parented
    // to the list and are deleted with it.
    m_matchModel = new OpenQuicklyMatchModel(m_matchList);
    m_matchList->setModel(m_matchModel);
    m_matchList->setItemDelegate(new OpenQuicklyMatchDelegate(m_matchList));
    m_matchList->setContentsMargins(0, 0, 6, 0);
    dropdownLayout->addWidget(m_matchList);
    connect(m_matchList, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_matchModel->rowCount())
            openSearchResult(m_matchModel->match(index.row()));
    });
    m_dropdownContainer->hide();
    auto *dropdownHolder = new QVBoxLayout;
    dropdownHolder->setContentsMargins(0, 12, 0, 0);
    dropdownHolder->addWidget(m_dropdownContainer);
    root->addLayout(dropdownHolder);
    root->addStretch(1);
    // Touches the icon, the labels and both containers, so it has to run after all of them are
    // made.
    applyContainerColors();
}

// The icon and the text colours are fixed values for one appearance, so they must be set again
// whenever it changes. The two containers choose their colours while painting and need just a
// repaint.
void EmptyStateViewController::applyContainerColors()
{
    const bool dark = AppearanceService::isDarkFor(this);
    m_searchIcon->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), 16,
                                                SystemColors::color(SystemColor::secondaryLabel, dark), devicePixelRatioF()));
    ViewStyle::setTextColor(m_searchField, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_recentHeaderLabel, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_resultsHeaderLabel, SystemColors::color(SystemColor::secondaryLabel, dark));
    m_searchContainer->update();
    m_dropdownContainer->update();
}

void EmptyStateViewController::tearDown()
{
    // The page stays alive until its owner deletes it; with this flag set, eventFilter takes no
    // more keys in the meantime.
    m_tornDown = true;
    qApp->removeEventFilter(this);
    m_notifications.disconnect(this);
}

// Reads the rows from the layout, so they come in display order, and rows that refreshResults has
// taken out but that are not deleted yet are left out.
QList<ClickableRowView *> EmptyStateViewController::recentRows() const
{
    QList<ClickableRowView *> rows;
    for (int i = 0; i < m_recentStack->count(); ++i)
        if (auto *row = qobject_cast<ClickableRowView *>(m_recentStack->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// Gives an empty name both without an instance and without a connected database, so refreshResults
// can cover the two cases with one check.
QString EmptyStateViewController::connectedDatabaseName() const
{
    if (!m_instance)
        return {};
    const std::optional<DatabaseWrapper> database = m_instance->databaseService()->connectedDatabase();
    return database ? database->name : QString();
}

void EmptyStateViewController::loadCandidates()
{
    const QString database = connectedDatabaseName();
    const QList<CollectionWrapper> list = m_instance ? m_instance->collections().value(database) : QList<CollectionWrapper>();
    // isSharedWith compares the storage of the two implicitly shared lists, not their entries, so
    // the check is cheap on each key stroke. Because m_candidates holds a reference, a write to
    // the connection's list detaches it to new storage, and the next call here sees a different
    // list and folds the names again.
    if (m_hasCandidates && database == m_candidatesDatabase && list.isSharedWith(m_candidates))
        return;
    m_candidates = list;
    m_candidatesDatabase = database;
    m_hasCandidates = true;
    // Holds one folded name per candidate at the same index, so a position found in one list is
    // valid in the other. Both must be replaced together.
    m_foldedNames.clear();
    m_foldedNames.reserve(m_candidates.size());
    for (const CollectionWrapper &entry : std::as_const(m_candidates))
        m_foldedNames.append(LocalizedSearch::fold(entry.name));
}

// Folds the query the same way as the names and returns positions in list order. With the names
// orders, users and user_roles, the query "user" gives 1 and 2. An empty query matches nothing and
// does not load the list.
QList<int> EmptyStateViewController::matchPositions(const QString &query)
{
    if (query.isEmpty())
        return {};
    loadCandidates();
    const QString folded = LocalizedSearch::fold(query);
    QList<int> positions;
    for (qsizetype i = 0; i < m_foldedNames.size(); ++i)
        if (LocalizedSearch::foldedContains(m_foldedNames.at(i), folded))
            positions.append(int(i));
    return positions;
}

// matchPositions runs once, before the loop, and loads the list its positions refer to. The
// entries are copied, so the result stays valid when the candidates are replaced later.
QList<CollectionWrapper> EmptyStateViewController::matchingCollections(const QString &query)
{
    QList<CollectionWrapper> matches;
    for (int position : matchPositions(query))
        matches.append(m_candidates.at(position));
    return matches;
}

// A missing and an empty schema name are treated alike: both fall back to the engine's default.
// Without an instance the type counts as sqlite, which has no default, so the result is nullopt.
std::optional<QString> EmptyStateViewController::resolvedSchema(const std::optional<QString> &schema) const
{
    if (schema && !schema->isEmpty())
        return schema;
    const DatabaseType type = m_instance ? m_instance->connection()->databaseType() : DatabaseType::sqlite;
    if (type == DatabaseType::convex)
        return QStringLiteral("app");
    if (type == DatabaseType::supabase || type == DatabaseType::postgres)
        return QStringLiteral("public");
    return std::nullopt;
}

// Engines other than these three give nullopt whatever schema the service reports, and
// isRecentEntryInScope takes that as no filter by schema.
std::optional<QString> EmptyStateViewController::currentSchemaName() const
{
    if (!m_instance)
        return std::nullopt;
    const DatabaseType type = m_instance->connection()->databaseType();
    if (type != DatabaseType::convex && type != DatabaseType::supabase && type != DatabaseType::postgres)
        return std::nullopt;
    return resolvedSchema(m_instance->databaseService()->currentSchema());
}

bool EmptyStateViewController::isRecentEntryInScope(const RecentTableEntry &entry) const
{
    if (!m_instance || !m_instance->databaseService()->connectedDatabase())
        return false;
    if (entry.databaseName != connectedDatabaseName())
        return false;
    const std::optional<QString> current = currentSchemaName();
    if (!current)
        return true;
    // An entry saved without a schema counts as one in the default schema. On Postgres with public
    // as the current schema, such an entry is in scope, while one saved with the schema sales is
    // not.
    const std::optional<QString> schema = resolvedSchema(entry.schemaName);
    return schema && *schema == *current;
}

void EmptyStateViewController::refreshResults()
{
    // takeAt hands the layout item over to the caller, hence the delete, but the row widget
    // remains a child of the section. It is hidden at once and deleted on a later turn, so a
    // refresh that starts while a row is handling its click does not destroy that row under its
    // own code.
    while (QLayoutItem *item = m_recentStack->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QString text = m_searchField->text();
    if (!text.isEmpty()) {
        const QList<int> positions = matchPositions(text);
        m_recentSection->hide();
        // A shorter list can leave the highlight past its end; it then goes back to the first row.
        // With no matches the index is 0 as well.
        if (m_activeIndex >= positions.size())
            m_activeIndex = 0;
        const int count = int(positions.size());
        // The model gets a pointer to m_candidates together with positions into it. matchPositions
        // may replace that list, so it has to run before this call.
        m_matchModel->setMatches(&m_candidates, positions, m_activeIndex);
        m_dropdownContainer->setVisible(count > 0);
        // There is one gap fewer than there are rows: three matches take three row heights and two
        // gaps. Past highestMatchList the height stays the same and the list scrolls.
        if (count > 0)
            m_matchList->setFixedHeight(std::min(OpenQuicklyRow::height * count + OpenQuicklyRow::spacing * (count - 1),
                                                 highestMatchList));
    } else {
        m_dropdownContainer->hide();
        m_matchModel->setMatches(&m_candidates, {}, 0);
        QList<RecentTableEntry> entries;
        const QString database = connectedDatabaseName();
        RecentTablesService *recent = m_instance ? m_instance->recentTablesService() : nullptr;
        // The schema check runs after the fetch, so more entries are fetched than shown. If the
        // first 10 of 50 belong to another schema, the six rows can still be filled from the other
        // 40.
        if (!database.isEmpty() && recent)
            for (const RecentTableEntry &entry : recent->fetchRecentTables(recentEntriesFetched, database))
                if (isRecentEntryInScope(entry) && entries.size() < recentRowsShown)
                    entries.append(entry);
        m_recentSection->setVisible(!entries.isEmpty());
        // The row's callback keeps a guarded pointer to the page and its own copy of the entry,
        // since the local list is gone by the time of a click.
        QPointer<EmptyStateViewController> self(this);
        for (const RecentTableEntry &entry : std::as_const(entries))
            m_recentStack->addWidget(new ClickableRowView(entry.tableName, entry.tableType, entry.schemaName,
                                                          [self, entry] {
                                                              if (self)
                                                                  self->openRecentEntry(entry);
                                                          },
                                                          m_recentSection));
    }
    // Applies the new sizes now instead of on a later layout event, so a scroll right after this
    // works with the current height.
    if (layout())
        layout()->activate();
}

void EmptyStateViewController::searchTextDidChange()
{
    m_clearButton->setVisible(!m_searchField->text().isEmpty());
    m_activeIndex = 0;
    refreshResults();
    scrollActiveRowIntoView();
    // The scroll above may come too early for the new rows, so it is repeated in a scheduled call.
    m_activeRowScroll.schedule();
}

void EmptyStateViewController::clearSearch()
{
    m_searchField->clear();
    m_activeIndex = 0;
    m_clearButton->hide();
    refreshResults();
}

// Moves the highlight without searching again. The caller must already have kept the new index
// within the match count, as handleKeyDown does.
void EmptyStateViewController::setActiveIndex(int, int to)
{
    m_activeIndex = to;
    m_matchModel->setActiveIndex(to);
    scrollActiveRowIntoView();
}

void EmptyStateViewController::scrollActiveRowIntoView()
{
    // isHidden asks about the dropdown itself, not whether its window is on screen. The second
    // test also covers an empty model, where index 0 is not below the row count of 0.
    if (m_dropdownContainer->isHidden() || m_activeIndex >= m_matchModel->rowCount())
        return;
    m_matchList->scrollTo(m_matchModel->index(m_activeIndex), QAbstractItemView::EnsureVisible);
}

void EmptyStateViewController::openSearchResult(const CollectionWrapper &match)
{
    if (m_instance) {
        // Without an oid there is nothing to fetch a definition by, so such a function takes the
        // table path.
        if (isFunctionType(match.type) && match.oid) {
            openFunctionEditor(this, match.name, *match.oid, match.schema);
        } else {
            // Functions of engines without function editors open like a table.
            m_instance->openTableTab(match.name, std::nullopt, std::nullopt, match.schema);
        }
    }
    // match may refer to an entry of the shown list, so it is read only above this point, before
    // the refresh empties the model.
    m_searchField->clear();
    m_activeIndex = 0;
    m_clearButton->hide();
    refreshResults();
}

void EmptyStateViewController::openRecentEntry(const RecentTableEntry &entry)
{
    // The connection may have moved to another database since the row was made, so the entry is
    // checked again at the click.
    if (!m_instance || !m_instance->databaseService()->connectedDatabase() || entry.databaseName != connectedDatabaseName())
        return;
    if (!isFunctionType(entry.tableType)) {
        m_instance->openTableTab(entry.tableName, std::nullopt, std::nullopt, entry.schemaName);
        return;
    }
    // The oid comes from the loaded list, by name and exact schema, with no default schema filled
    // in. The first hit ends the search even if it has no oid, and a function that is not in the
    // list opens nothing.
    for (const CollectionWrapper &candidate : m_instance->collections().value(connectedDatabaseName()))
        if (candidate.name == entry.tableName && candidate.schema == entry.schemaName) {
            if (candidate.oid)
                openFunctionEditor(this, candidate.name, *candidate.oid, candidate.schema);
            return;
        }
}

// Static and with parameters by value, so that everything it needs lives in the coroutine's own
// frame while the fetch is pending. The callers do not wait for it. After the co_await it uses
// only the guarded instance and window, as the page may be deleted by then.
QCoro::Task<> EmptyStateViewController::openFunctionEditor(QPointer<EmptyStateViewController> page, QString name,
                                                           QString oid, std::optional<QString> schema)
{
    if (!page || !page->m_instance)
        co_return;
    QPointer<ConnectionInstance> instance = page->m_instance;
    QPointer<QWidget> window = WindowReader::windowOf(page);
    QString definition;
    std::exception_ptr failure;
    try {
        auto fetch = instance->databaseService()->fetchFunctionDefinition(oid);
        definition = co_await std::move(fetch);
    } catch (...) {
        // The failure is kept until the instance has been checked, so a connection that went away
        // during the fetch gets neither an alert nor a tab.
        failure = std::current_exception();
    }
    if (!instance)
        co_return;
    if (failure) {
        const QString title = QObject::tr("Could Not Open Function");
        const QString message = describeException(failure);
        const auto &present = instance->environment().presentAlert;
        // A handler that returns true has dealt with the alert; without a handler, or when it
        // returns false, the message box below is shown.
        if (present && present(window, title, message))
            co_return;
        // open() returns at once instead of running a nested event loop, so the box has to live on
        // the heap and delete itself on closing.
        auto *alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        co_return;
    }
    instance->openFunctionEditorTab(name, definition, oid, schema);
}

void EmptyStateViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyContainerColors();
    // Later shows, for instance after the window was minimised, refresh the colours but leave the
    // text, the focus and the rows alone.
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    m_searchField->setFocus();
    refreshResults();
    // The recent tables service may not exist yet at the first show, so one more pass is
    // scheduled.
    if (m_instance && !m_instance->recentTablesService())
        m_resultsRefresh.schedule();
}

// The filter sees the events of every object in the application, so the tests narrow them to key
// presses for a widget in this page's active window. isWidgetType must come before the cast, and
// it also skips the QWindow that gets the press first. handleKeyDown comes last because it acts on
// the key. Returning true keeps the press from the focused widget.
bool EmptyStateViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && !m_tornDown && isVisible() && window()
        && window()->isActiveWindow() && WindowReader::windowOf(static_cast<QWidget *>(watched)) == WindowReader::windowOf(this)
        && handleKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Returns true when the press is used up; false lets it go on to the focused widget.
bool EmptyStateViewController::handleKeyDown(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = KeyShortcuts::significant(event->modifiers());
    // This shortcut needs Control alone, whereas the one for T below also accepts further
    // modifiers, such as Control with Shift.
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_K) {
        m_notifications.post(
            AppNotification::switchDatabaseShortcut,
            {{AppNotification::Key::object, QVariant::fromValue<QObject *>(WindowReader::windowOf(this))}});
        return true;
    }
    if (event->key() == Qt::Key_T && (modifiers & Qt::ControlModifier)) {
        if (m_instance)
            m_instance->openQueryEditorTab();
        // The press is used up even without an instance, so it does not reach the field.
        return true;
    }
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const QString text = m_searchField->text();
    if (text.isEmpty())
        return false;
    // Counted from the field's text and the current list, not from the model, so a list that was
    // reloaded since the last refresh is taken into account.
    const int count = int(matchPositions(text).size());
    if (count == 0)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_activeIndex >= 0 && m_activeIndex < count) {
            const QList<CollectionWrapper> matches = matchingCollections(text);
            openSearchResult(matches.at(m_activeIndex));
        }
        return true;
    case Qt::Key_Up:
        if (const int index = std::max(m_activeIndex - 1, 0); index != m_activeIndex)
            setActiveIndex(m_activeIndex, index);
        return true;
    case Qt::Key_Down:
        // The highlight stops at both ends and does not wrap: with three matches, Down at index 2
        // gives 2 again and nothing is redrawn. The press is still used up, so the text cursor
        // does not move.
        if (const int index = std::min(m_activeIndex + 1, count - 1); index != m_activeIndex)
            setActiveIndex(m_activeIndex, index);
        return true;
    default:
        return false;
    }
}
