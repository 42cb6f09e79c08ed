/*
 * Loads a connection's recorded statements and shows them as a flat list of day headers and entry
 * rows. Each reload runs through loadHistory() to showEntries(), which replaces the row list and
 * the id-to-entry hash together inside a model reset. Model and delegate keep no copies; they read
 * both containers from the controller, so the two must change only there. Clicks and menu commands
 * find their entry in the same hash, and a deletion rebuilds the list locally before it fetches
 * again.
 */
#include "ui/sidebar/QueryHistoryListViewController.h"

#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/history/QueryHistoryService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/RowBackground.h"
#include "ui/sidebar/HoverRowTracker.h"
#include "ui/sidebar/QueryHistoryBuckets.h"
#include "ui/sidebar/SidebarRowCell.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int fetchLimit = 500;
// A tool tip lays out all of its text on the main thread: a statement of tens of MB shows its beginning.
constexpr qsizetype toolTipLimit = 2000;

// Tells the two row kinds apart for the delegate and for flags(); it lies above Qt::UserRole so as
// not to collide with Qt's own roles.
enum Role { IsHeaderRole = Qt::UserRole + 1 };

// An entry row's first line: the statement's preview, cut to the row as it is drawn there.
QRect statementLineRect(const QRect &cell)
{
    // Insets of 8 pixels on either side make a 300 pixel cell leave 284 for text. Painting and the
    // accessible text both measure with this rectangle, so they cut the statement at the same
    // place.
    return QRect(cell.left() + 8, cell.top() + 6, cell.width() - 16, QFontMetrics(ViewStyle::font(TextStyle::callout)).height());
}

// Shared by the delegate and the model's accessible text; the font measured here must remain the
// one paint() sets for the first line, or the cut would no longer fit.
QString statementLine(const QueryHistoryEntryViewModel &entry, const QRect &cell)
{
    const QRect line = statementLineRect(cell);
    // A row not laid out yet has no width to cut to.
    if (line.width() <= 0)
        return entry.preview();
    return QFontMetrics(ViewStyle::font(TextStyle::callout)).elidedText(entry.preview(), Qt::ElideRight, line.width());
}

// An entry row's second line, before it is cut: when the statement ran and how long it took.
QString runLine(const QueryHistoryEntryViewModel &entry, const QDateTime &now)
{
    QString line = relativeTimeText(entry.executedAt, now);
    // An entry without a duration shows the time alone, with no trailing separator.
    if (entry.formattedDuration)
        line += QStringLiteral(" · ") + *entry.formattedDuration;
    return line;
}

} // namespace

// A view onto the controller's m_rows and m_entriesById, reached through friendship. A row's text
// is a title for headers and a key into the hash for entries.
class QueryHistoryRowsModel : public QAbstractListModel {
public:
    explicit QueryHistoryRowsModel(QueryHistoryListViewController *owner) : QAbstractListModel(owner), m_owner(owner) { }

    void reset(const std::function<void()> &change)
    {
        // The containers may change only between these two calls: the view drops its indexes,
        // selection and layout on a reset, and would otherwise go on using row numbers from the
        // old list.
        beginResetModel();
        change();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat, so a valid parent has no children.
        return parent.isValid() ? 0 : int(m_owner->m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_owner->m_rows.size())
            return {};
        const QueryHistoryListViewController::Row &row = m_owner->m_rows.at(index.row());
        if (role == IsHeaderRole)
            return row.isHeader;
        // Only headers have display text. Entry rows return nothing here because the delegate
        // draws their two lines from the entry itself.
        if (role == Qt::DisplayRole)
            return row.isHeader ? row.text : QVariant();
        if (row.isHeader)
            return {};
        const auto entry = m_owner->m_entriesById.constFind(row.text);
        if (entry == m_owner->m_entriesById.constEnd())
            return {};
        switch (role) {
        case Qt::ToolTipRole: {
            // The limit counts UTF-16 units: a query of 2000 is shown whole, one of 2001 is cut to
            // 2000 plus the dots. The error message is added after the cut, so a long statement
            // cannot push it out.
            QString tip = entry->query.size() > toolTipLimit ? entry->query.left(toolTipLimit) + QStringLiteral("...")
                                                             : entry->query;
            if (!entry->wasSuccessful && entry->errorMessage)
                tip += QStringLiteral("\n\n") + *entry->errorMessage;
            return tip;
        }
        // A screen reader names the row by the statement as the row shows it.
        case Qt::AccessibleTextRole: {
            // The row's current rectangle decides where the text is cut, so the answer changes
            // with the table's width. A row without a rectangle yields the whole preview.
            const QString line = statementLine(*entry, m_owner->m_table->visualRect(index));
            return entry->wasSuccessful ? line : QueryHistoryListViewController::tr("Failed: %1").arg(line);
        }
        case Qt::AccessibleDescriptionRole: {
            QString description = runLine(*entry, m_owner->now());
            if (!entry->wasSuccessful && entry->errorMessage)
                description += QStringLiteral(". ") + *entry->errorMessage;
            return description;
        }
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const bool header = index.data(IsHeaderRole).toBool();
        // Headers are enabled but not selectable, so selection skips them. They can still be
        // clicked, which is why entryAt() has to turn header rows away.
        return header ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QueryHistoryListViewController *m_owner;
};

namespace {

// Header rows: the day title. Entry rows: the statement's preview, then when it ran and how long
// it took; a hovered or selected entry gets the sidebar's rounded highlight.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    // The view is the delegate's parent and so outlives it; the controller is read at paint time
    // for rows, entries and the clock.
    HistoryRowDelegate(HoverTrackingHistoryTableView *view, const QueryHistoryListViewController *owner)
        : QStyledItemDelegate(view), m_view(view), m_owner(owner)
    {
    }

    // Draws everything itself without the base class, so no standard selection or focus rectangle
    // appears. save() needs a matching restore() on both ways out, the early return for headers
    // included.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool dark = AppearanceService::isDarkFor(option.widget);
        const QRect cell = option.rect;
        painter->save();
        if (index.data(IsHeaderRole).toBool()) {
            painter->setFont(ViewStyle::font(TextStyle::subheadline));
            painter->setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
            painter->drawText(cell.adjusted(8, 8, -8, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
            painter->restore();
            return;
        }
        const bool selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        // The current row is highlighted while the table has focus, even if it is not selected, so
        // keyboard users can see where they are.
        const bool focused = m_view->hasFocus() && m_view->currentIndex() == index;
        if (selected || focused || m_view->hoverTracker()->isHovered(index))
            RowBackground::paintListHighlight(*painter, cell, dark);
        const QueryHistoryListViewController::Row &row = m_owner->rows().at(index.row());
        const auto entry = m_owner->entriesById().constFind(row.text);
        // A row whose id has no entry gets its highlight at most, and no text.
        if (entry != m_owner->entriesById().constEnd()) {
            const QRect firstLine = statementLineRect(cell);
            painter->setFont(ViewStyle::font(TextStyle::callout));
            painter->setPen(SystemColors::color(entry->wasSuccessful ? SystemColor::label : SystemColor::systemRed, dark));
            painter->drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter, statementLine(*entry, cell));
            const QString second = runLine(*entry, m_owner->now());
            const QFont secondFont = ViewStyle::font(TextStyle::subheadline);
            const QFontMetrics secondMetrics(secondFont);
            // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1 before the
            // gap of 3. With a cell top of 100 and a line height of 15, the first line covers 106
            // to 120 and the second starts at 124.
            const QRect secondLine(cell.left() + 8, firstLine.bottom() + 1 + 3, cell.width() - 16, secondMetrics.height());
            painter->setFont(secondFont);
            painter->setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
            painter->drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter,
                              secondMetrics.elidedText(second, Qt::ElideRight, secondLine.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Heights are fixed, not derived from the fonts: paint() must fit its lines into 28 pixels
        // for a header and 44 for an entry.
        return QSize(100, index.data(IsHeaderRole).toBool() ? 28 : 44);
    }

private:
    HoverTrackingHistoryTableView *m_view;
    const QueryHistoryListViewController *m_owner;
};

} // namespace

HoverTrackingHistoryTableView::HoverTrackingHistoryTableView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Headers and entries differ in height, so the view has to ask for each row's size instead of
    // reusing one for all.
    setUniformItemSizes(false);
    m_hover = new HoverRowTracker(this);
}

// Null means no menu: the point is below the last row, no provider is set, or the provider itself
// declined, as it does for headers.
QMenu *HoverTrackingHistoryTableView::menuAt(const QPoint &viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid() || !contextMenuProvider)
        return nullptr;
    return contextMenuProvider(index);
}

void HoverTrackingHistoryTableView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuAt(viewport()->mapFrom(this, event->pos()));
    if (!menu)
        return;
    // The provider's menu is a child of the controller; without this attribute every opened menu
    // would stay in memory until the controller goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QueryHistoryListViewController::QueryHistoryListViewController(ConnectionInstance *instance,
                                                               NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance)
{
    setObjectName(QStringLiteral("QueryHistoryListViewController"));
    // Set before the first reload below, because showEntries() calls it to place the day
    // boundaries.
    now = [] { return QDateTime::currentDateTime(); };
    m_table = new HoverTrackingHistoryTableView(this);
    m_table->setObjectName(QStringLiteral("QueryHistoryTable"));
    auto *model = new QueryHistoryRowsModel(this);
    m_model = model;
    m_table->setModel(model);
    m_table->setItemDelegate(new HistoryRowDelegate(m_table, this));
    // The guarded pointer yields no menu once the controller is gone, instead of calling into a
    // destroyed object.
    m_table->contextMenuProvider = [self = QPointer(this)](const QModelIndex &index) -> QMenu * {
        return self ? self->makeContextMenu(index.row()) : nullptr;
    };
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { rowClicked(index.row()); });
    connect(m_table, &QListView::activated, this, [this](const QModelIndex &index) {
        // Enter opens the statement; a click already did through clicked.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            rowClicked(index.row());
    });
    m_emptyStateLabel = new QLabel(tr("No queries yet"), this);
    m_emptyStateLabel->setObjectName(QStringLiteral("HistoryEmptyState"));
    m_emptyStateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyStateLabel->setFont(ViewStyle::font(TextStyle::body));
    m_emptyStateLabel->setContentsMargins(16, 12, 16, 0);
    m_emptyStateLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    layout->addWidget(m_emptyStateLabel);
    // The label stores its colour and has to be given a new one, while the rows look up theirs in
    // every paint and need only a repaint.
    const auto applyColors = [this] {
        ViewStyle::setTextColor(m_emptyStateLabel, SystemColors::current(SystemColor::secondaryLabel, this));
        m_table->viewport()->update();
    };
    applyColors();
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"),
                            [applyColors](const QVariantMap &) { applyColors(); });
    // Must follow the setup of model, table and label: without a history service the load does not
    // suspend, and showEntries() runs before this call returns.
    reloadHistory();
    observeConnectionChanges();
}

void QueryHistoryListViewController::observeConnectionChanges()
{
    // Without an instance there is nothing to follow; the list then stays as the first load left
    // it unless reloadHistory() is called.
    if (!m_instance)
        return;
    const auto reload = [this] { m_reloadPass.schedule(); };
    connect(m_instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this, reload);
    connect(m_instance, &ConnectionInstance::connectionGenerationChanged, this, reload);
}

void QueryHistoryListViewController::reloadHistory()
{
    // Each call takes a new number, which makes the results of all loads still under way outdated.
    loadHistory(this, ++m_reloadAttempt);
}

// Static with a guarded pointer, because the widget can be destroyed while the fetch is suspended;
// an ordinary member coroutine would resume with a dangling this. The pointer must be valid on
// entry, as it is used before the first suspension.
QCoro::Task<void> QueryHistoryListViewController::loadHistory(QPointer<QueryHistoryListViewController> self,
                                                              quint64 attempt)
{
    QueryHistoryService *service = self->m_instance ? self->m_instance->queryHistoryService() : nullptr;
    QList<QueryHistoryEntryViewModel> fetched;
    if (service) {
        // Left empty when no database is connected, which asks for entries without restricting
        // them to one database.
        std::optional<QString> database;
        if (const auto connected = self->m_instance->databaseService()->connectedDatabase())
            database = connected->name;
        auto fetching =
            service->fetchEntries(fetchLimit, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, database);
        fetched = co_await std::move(fetching);
        // The pointer has to be tested before the number is read through it. If loads 4 and 5
        // overlap and 4 finishes last, it finds the counter at 5 and leaves the newer rows alone.
        if (!self || attempt != self->m_reloadAttempt)
            co_return;
    }
    // Without a service the fetched list is still empty, so this clears the rows and brings up the
    // empty-state label.
    self->showEntries(fetched);
}

// Builds the new rows and hash in local variables and swaps them in at the end, so the model never
// exposes a half-built list. Entries keep the order they are passed in within each day group;
// nothing is sorted here.
void QueryHistoryListViewController::showEntries(const QList<QueryHistoryEntryViewModel> &fetched)
{
    QList<Row> rows;
    QHash<QString, QueryHistoryEntryViewModel> entries;
    // One set of boundaries serves the whole pass, so all entries are grouped against the same
    // moment.
    const QueryHistoryBuckets buckets(now(), locale);
    QHash<QString, QStringList> byBucket;
    for (const QueryHistoryEntryViewModel &entry : fetched) {
        // A repeated id gets one row, at the place and under the day of its first occurrence,
        // while the insert below lets the last occurrence supply the data shown.
        if (!entries.contains(entry.id))
            byBucket[buckets.title(entry.executedAt)].append(entry.id);
        entries.insert(entry.id, entry);
    }
    // The hash has no order, so the title list sets the order of the groups. Days without entries
    // get no header: three entries today and one older make six rows, Today, three entries, Older,
    // one entry.
    for (const QString &title : QueryHistoryBuckets::titles()) {
        const QStringList ids = byBucket.value(title);
        if (ids.isEmpty())
            continue;
        rows.append(Row{true, title});
        for (const QString &id : ids)
            rows.append(Row{false, id});
    }
    // The cast relies on the constructor storing a QueryHistoryRowsModel in m_model. Both
    // containers move within one reset because each entry row needs its id in the hash.
    static_cast<QueryHistoryRowsModel *>(m_model)->reset([&] {
        m_rows = std::move(rows);
        m_entriesById = std::move(entries);
    });
    // Exactly one of label and table is visible after each call.
    m_emptyStateLabel->setVisible(m_entriesById.isEmpty());
    m_table->setVisible(!m_entriesById.isEmpty());
    // The rows have changed under a pointer that may not have moved, so the hover state must be
    // brought in line with the new list.
    m_table->hoverTracker()->resync();
}

// Returns null for headers, rows out of range and unknown ids. The pointer leads into
// m_entriesById and holds only until showEntries() next replaces that hash, so it must not be
// kept.
const QueryHistoryEntryViewModel *QueryHistoryListViewController::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).isHeader)
        return nullptr;
    const auto entry = m_entriesById.constFind(m_rows.at(row).text);
    return entry == m_entriesById.constEnd() ? nullptr : &*entry;
}

void QueryHistoryListViewController::rowClicked(int row)
{
    // A click on a header arrives here too and ends with a null entry.
    if (const QueryHistoryEntryViewModel *entry = entryAt(row); entry && m_instance)
        m_instance->openQueryEditorTab(entry->query, false, std::nullopt);
}

QMenu *QueryHistoryListViewController::makeContextMenu(int row)
{
    const QueryHistoryEntryViewModel *entry = entryAt(row);
    if (!entry)
        return nullptr;
    // The menu can stay open across a reload that replaces rows and entries. Its actions therefore
    // carry a copy of the id, not a row number or entry pointer, and each command looks the entry
    // up again.
    const QString id = entry->id;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("HistoryContextMenu"));
    const QColor tint = SystemColors::current(SystemColor::label, this);
    const auto add = [&](const QString &title, const QString &symbol, void (QueryHistoryListViewController::*command)(const QString &)) {
        QAction *action = menu->addAction(SymbolImage::icon(symbol, 14, tint), title);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, action, command] {
            if (action->data().typeId() == QMetaType::QString)
                (this->*command)(action->data().toString());
        });
        return action;
    };
    add(tr("Copy Query"), QStringLiteral("doc.on.doc"), &QueryHistoryListViewController::copyQuery);
    add(tr("Load in Editor"), QStringLiteral("arrow.up.forward.square"), &QueryHistoryListViewController::loadInEditor);
    // The table command needs a name that is both present and not empty; otherwise its separator
    // is left out as well.
    if (entry->tableName && !entry->tableName->isEmpty()) {
        menu->addSeparator();
        QAction *open = add(tr("Open Table: ") + *entry->tableName, QStringLiteral("table"), &QueryHistoryListViewController::openTable);
        open->setToolTip(*entry->tableName);
    }
    menu->addSeparator();
    add(tr("Delete"), QStringLiteral("trash"), &QueryHistoryListViewController::deleteEntry);
    return menu;
}

void QueryHistoryListViewController::copyQuery(const QString &id)
{
    const auto entry = m_entriesById.constFind(id);
    // The entry may have left the list while the menu was open; the clipboard then keeps its
    // content.
    if (entry == m_entriesById.constEnd())
        return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(entry->query);
}

void QueryHistoryListViewController::loadInEditor(const QString &id)
{
    const auto entry = m_entriesById.constFind(id);
    if (entry != m_entriesById.constEnd() && m_instance)
        m_instance->openQueryEditorTab(entry->query, false, std::nullopt);
}

void QueryHistoryListViewController::openTable(const QString &id)
{
    const auto entry = m_entriesById.constFind(id);
    // The name is checked again because a reload may have replaced the entry since the menu was
    // built.
    if (entry != m_entriesById.constEnd() && entry->tableName && m_instance)
        m_instance->openTableTab(*entry->tableName, std::nullopt, std::nullopt, entry->schemaName);
}

void QueryHistoryListViewController::deleteEntry(const QString &id)
{
    if (QueryHistoryService *service = m_instance ? m_instance->queryHistoryService() : nullptr)
        service->deleteEntry(id);
    // The deletion and the reload run on the history's worker: the row leaves the list at once.
    QList<QueryHistoryEntryViewModel> kept;
    // Walks the rows, not the hash, to keep the displayed order. Headers are dropped and built
    // again by showEntries(), so a day that loses its last entry loses its header too.
    for (const Row &row : std::as_const(m_rows)) {
        if (!row.isHeader && row.text != id)
            kept.append(m_entriesById.value(row.text));
    }
    showEntries(kept);
    // Besides fetching the stored state, this raises the attempt number, so a load started before
    // the deletion cannot bring the row back when it finishes.
    reloadHistory();
}
