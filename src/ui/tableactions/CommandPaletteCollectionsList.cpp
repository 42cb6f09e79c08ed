/*
 * Filters the connected database's entries by the search text and opens the chosen one as a table
 * tab or a routine. Entries go from the connection through refresh() into a model that keeps the
 * indexes of the matching ones; the view, the delegate and the key handling address rows by
 * position among those matches. A change of entries or search text ends in resetSelection(), which
 * sizes or hides the list and makes the first row active. The list view takes no focus, so keys
 * are caught by an application-wide event filter that is installed on show and removed on hide.
 */
#include "ui/tableactions/CommandPaletteCollectionsList.h"

#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "platform/LocalizedSearch.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowReader.h"
#include "services/TableOperations.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCommandPalette, "tavo.ui.commandpalette")

namespace {

bool isRoutine(const CollectionWrapper &entry)
{
    return entry.type == QLatin1String("function") || entry.type == QLatin1String("procedure");
}

// "materialized view" becomes "Materialized View".
QString badgeText(const QString &type)
{
    // Empty words, as left by a double space, stay in the list untouched, so the join restores the
    // original spacing. The rest of each word is lowered, so "VIEW" becomes "View".
    QStringList words = type.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// openCollection() starts this without awaiting it, so the arguments are taken by value: the entry
// must outlast the caller's frame. The two QPointers turn null if the connection or the window
// goes away during the wait.
QCoro::Task<> openRoutineOrSay(QPointer<ConnectionInstance> instance, QPointer<QWidget> window, CollectionWrapper entry)
{
    std::exception_ptr failure;
    try {
        auto opening = TableOperations::openRoutine(instance, entry);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the connection there is no environment to take presentAlert from, so a failure that
    // arrives after it is gone ends here.
    if (!failure || !instance)
        co_return;
    const QString message = describeException(failure);
    qCWarning(lcCommandPalette) << "Failed to open function:" << message;
    if (const auto &present = instance->environment().presentAlert)
        present(window, QObject::tr("Could Not Open Function"), message);
}

} // namespace

// The connected database's entries with their names folded once, and the ones that match.
class CommandPaletteEntriesModel : public QAbstractListModel {
public:
    explicit CommandPaletteEntriesModel(QObject *parent) : QAbstractListModel(parent) { }

    // m_folded runs parallel to m_entries, index by index, so both are replaced before match()
    // reads them. The current query is applied again, which keeps the search in force across a
    // reload.
    void setEntries(QList<CollectionWrapper> entries)
    {
        m_entries = std::move(entries);
        m_folded.clear();
        m_folded.reserve(m_entries.size());
        for (const CollectionWrapper &entry : std::as_const(m_entries))
            m_folded.append(LocalizedSearch::fold(entry.name));
        match();
    }
    void setQuery(const QString &query)
    {
        // The query is folded by the same function as the names; foldedContains() compares two
        // folded strings.
        m_query = LocalizedSearch::fold(query);
        match();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_matches.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_matches.size())
            return {};
        const CollectionWrapper &entry = m_entries.at(m_matches.at(index.row()));
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return entry.name;
        return {};
    }
    // The row must lie within 0 and rowCount() - 1. The reference points into m_entries and holds
    // only until the next setEntries().
    const CollectionWrapper &entry(int row) const { return m_entries.at(m_matches.at(row)); }
    QList<CollectionWrapper> matches() const
    {
        QList<CollectionWrapper> found;
        found.reserve(m_matches.size());
        for (qsizetype index : m_matches)
            found.append(m_entries.at(index));
        return found;
    }

private:
    // Stores positions in m_entries, not copies. With the entries users, orders, user_log and the
    // query "user", m_matches becomes {0, 2}, so row 1 of the view is user_log. The model reset
    // around the change tells the view that its old indexes no longer hold.
    void match()
    {
        beginResetModel();
        m_matches.clear();
        for (qsizetype index = 0; index < m_folded.size(); ++index)
            if (LocalizedSearch::foldedContains(m_folded.at(index), m_query))
                m_matches.append(index);
        endResetModel();
    }

    QList<CollectionWrapper> m_entries;
    QStringList m_folded;
    QString m_query;
    QList<qsizetype> m_matches;
};

namespace {

class PaletteRowDelegate : public QStyledItemDelegate {
public:
    PaletteRowDelegate(CommandPaletteCollectionsList *list, CommandPaletteEntriesModel *model)
        : QStyledItemDelegate(list), m_list(list), m_model(model)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // resetSelection() computes the list's height from the same constant, so the row height
        // must not differ from it here.
        return {0, CommandPaletteCollectionsList::rowHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool dark = AppearanceService::isDarkFor(option.widget);
        const CollectionWrapper &entry = m_model->entry(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        QPainterPath background;
        background.addRoundedRect(row, 10, 10);
        // The active and hovered rows are known to the list widget and not to the view's
        // selection, so the colour is asked for there.
        painter->fillPath(background, m_list->rowBackground(index.row()));
        const QRectF label = row.adjusted(10, 8, -12, -8);
        const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
        const bool view = entry.type == QLatin1String("view");
        const QPixmap icon = SymbolImage::pixmap(view ? QStringLiteral("eye.fill") : QStringLiteral("tablecells"),
                                                 view ? 11 : 14, secondary, painter->device()->devicePixelRatioF());
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            // Centres the icon in a slot 20 wide: an icon 14 wide starts 3 in from the label's
            // left edge.
            painter->drawPixmap(QPointF(label.left() + (20 - size.width()) / 2, label.center().y() - size.height() / 2), icon);
        }
        const QFont captionFont = ViewStyle::font(TextStyle::caption);
        const QString badge = badgeText(entry.type);
        const QFontMetricsF captionMetrics(captionFont);
        // Leaves 4 on each side of the text but never goes below 35: a text 20 wide gets a badge
        // of 35, one 50 wide gets 58.
        const qreal badgeWidth = std::max<qreal>(35, captionMetrics.horizontalAdvance(badge) + 8);
        const QRectF badgeRect(label.right() - badgeWidth, label.center().y() - (captionMetrics.height() + 8) / 2,
                               badgeWidth, captionMetrics.height() + 8);
        painter->setPen(QPen(SystemColors::color(SystemColor::separator, dark), 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the whole 1-wide outline inside the badge's rectangle.
        painter->drawRoundedRect(badgeRect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        const QFont bodyFont = ViewStyle::font(TextStyle::body);
        painter->setFont(bodyFont);
        painter->setPen(SystemColors::color(SystemColor::label, dark));
        // The name starts 26 in, past the icon slot and a gap of 6, and ends 8 before the badge,
        // which makes the 34. With the label at 10 and the badge at 300, it is 256 wide and runs
        // from 36 to 292.
        const QRectF nameRect(label.left() + 26, label.top(), badgeRect.left() - label.left() - 34, label.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetricsF(bodyFont).elidedText(entry.name, Qt::ElideMiddle, nameRect.width()));
        painter->restore();
    }

private:
    CommandPaletteCollectionsList *m_list;
    CommandPaletteEntriesModel *m_model;
};

} // namespace

CommandPaletteCollectionsList::CommandPaletteCollectionsList(ConnectionInstance *instance, QUuid tabID, QWidget *parent)
    : QWidget(parent), m_instance(instance), m_tabID(tabID), m_model(new CommandPaletteEntriesModel(this))
{
    setObjectName(QStringLiteral("CommandPaletteCollectionsList"));
    setMaximumWidth(500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(0);
    m_header = new QLabel(tr("Top matches"), this);
    m_header->setFont(ViewStyle::font(TextStyle::callout));
    ViewStyle::setTextColor(m_header, SystemColors::current(SystemColor::secondaryLabel, this));
    m_header->setContentsMargins(16, 10, 16, 8);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("CommandPaletteList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PaletteRowDelegate(this, m_model));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Clicking a row must not take the focus away from the search field.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Hovering needs mouse moves that arrive with no button pressed.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->viewport()->setAutoFillBackground(false);
    // Mouse events of an item view are delivered to its viewport, so a filter on the view itself
    // would miss the moves.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_header);
    layout->addWidget(m_list);
    layout->addSpacing(4);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openCollection(index.row()); });
    if (instance)
        connect(instance, &ConnectionInstance::collectionsChanged, this, &CommandPaletteCollectionsList::refresh);
    refresh();
}

CommandPaletteCollectionsList::~CommandPaletteCollectionsList()
{
    // Covers a list destroyed while still monitoring; after hideEvent() this does nothing.
    removeEventMonitor();
}

void CommandPaletteCollectionsList::refresh()
{
    QList<CollectionWrapper> entries;
    if (m_instance) {
        const QString database = m_instance->databaseService()->connectedDatabase().value_or(DatabaseWrapper{}).name;
        // A database name that has no entry in the map yields an empty list.
        entries = m_instance->collections().value(database);
    }
    m_model->setEntries(std::move(entries));
    resetSelection();
}

void CommandPaletteCollectionsList::setSearchText(const QString &text)
{
    m_model->setQuery(text);
    resetSelection();
}

QList<CollectionWrapper> CommandPaletteCollectionsList::filteredCollections() const
{
    return m_model->matches();
}

QColor CommandPaletteCollectionsList::rowBackground(int index) const
{
    const bool dark = AppearanceService::isDarkFor(this);
    // An empty m_hoveredIndex never equals a row number, so no row counts as hovered then.
    if (index == m_activeIndex || m_hoveredIndex == index)
        return SystemColors::withOpacity(SystemColors::color(SystemColor::secondaryLabel, dark), 0.1);
    return QColor(Qt::transparent);
}

void CommandPaletteCollectionsList::resetSelection()
{
    const int count = m_model->rowCount();
    // Nothing matches: the list is not drawn, so the keys go back to the window.
    if (parentWidget() && isVisibleTo(parentWidget()) != (count > 0))
        setVisible(count > 0);
    // Equal minimum and maximum fix the height to the content: 3 rows give 111, while 9 rows would
    // need 333 and are cut to 320, so the list scrolls.
    m_list->setMaximumHeight(std::min(rowHeight * count, maximumListHeight));
    m_list->setMinimumHeight(std::min(rowHeight * count, maximumListHeight));
    // The detour over -1 gets setActiveIndex(0) past its early return, so the list scrolls back to
    // the top and repaints even if row 0 was already active. With no matches the active index is
    // still 0, and openCollection() turns it down by its range check.
    m_activeIndex = -1;
    setActiveIndex(0);
    updateGeometry();
}

void CommandPaletteCollectionsList::setActiveIndex(int index)
{
    if (index == m_activeIndex)
        return;
    m_activeIndex = index;
    if (index >= 0 && index < m_model->rowCount())
        m_list->scrollTo(m_model->index(index), QAbstractItemView::PositionAtCenter);
    m_list->viewport()->update();
}

void CommandPaletteCollectionsList::moveSelectionDown()
{
    // Stops at the last row instead of wrapping: with 5 rows, row 4 stays at 4. Moving up stops at
    // 0 in the same way.
    setActiveIndex(std::min(m_model->rowCount() - 1, m_activeIndex + 1));
}

void CommandPaletteCollectionsList::moveSelectionUp()
{
    setActiveIndex(std::max(m_activeIndex - 1, 0));
}

void CommandPaletteCollectionsList::openCollection(int index)
{
    if (index < 0 || index >= m_model->rowCount() || !m_instance)
        return;
    // A copy, so the entry stays valid if opening it leads to new entries in the model.
    const CollectionWrapper entry = m_model->entry(index);
    // Only a routine that carries an oid goes to openRoutineOrSay(); every other entry is opened
    // by name and schema. The routine's coroutine is not awaited, so onBack may run while it is
    // still loading.
    if (isRoutine(entry) && entry.oid)
        openRoutineOrSay(m_instance, WindowReader::windowOf(this), entry);
    else
        m_instance->openTableTab(entry.name, std::nullopt, std::nullopt, entry.schema);
    // The host may delete this list while leaving the palette.
    QPointer<CommandPaletteCollectionsList> self(this);
    if (onBack)
        onBack();
    if (self && onClearSearchText)
        onClearSearchText();
}

bool CommandPaletteCollectionsList::isKeyEventForThisTab(QObject *receiver) const
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    // The application filter sees events for all objects. Qt hands a key press to the QWindow
    // before the focused widget, and the cast drops that first delivery, so one press does not
    // move the selection twice.
    if (!widget || !m_instance || !isVisible())
        return false;
    QWidget *page = WindowReader::windowOf(this);
    if (!page || WindowReader::windowOf(widget) != page || !page->isVisible() || !page->isActiveWindow())
        return false;
    // Palettes of several tabs can share one connection, so the tab's id decides which of them
    // answers.
    const DatabaseTab *selected = m_instance->selectedTab();
    return selected && selected->id() == m_tabID;
}

bool CommandPaletteCollectionsList::handleKeyDown(QKeyEvent *event)
{
    // With nothing to choose from, Return and the arrows are left to the focused widget.
    if (m_model->rowCount() == 0)
        return false;
    // The keypad's Enter is not Return.
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
        openCollection(m_activeIndex);
        return true;
    }
    if (event->key() == Qt::Key_Up) {
        moveSelectionUp();
        return true;
    }
    if (event->key() == Qt::Key_Down) {
        moveSelectionDown();
        return true;
    }
    // All other keys pass on, which lets typing reach the search field while the list is
    // monitoring.
    return false;
}

bool CommandPaletteCollectionsList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            const std::optional<int> hovered = index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
            // Repaints only when the pointer changes rows, not on every move within one.
            if (hovered != m_hoveredIndex) {
                m_hoveredIndex = hovered;
                m_list->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave) {
            m_hoveredIndex.reset();
            m_list->viewport()->update();
        }
        // The mouse is only watched here; the view still needs these events to emit clicked.
        return false;
    }
    // A true result stops the event for the whole application, so a handled arrow or Return does
    // not also act on the focused widget.
    if (event->type() == QEvent::KeyPress && isKeyEventForThisTab(watched))
        return handleKeyDown(static_cast<QKeyEvent *>(event));
    return false;
}

void CommandPaletteCollectionsList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Installed before resetSelection(), which may hide the widget again when nothing matches;
    // hideEvent() then finds the filter in place and removes it. In the opposite order it would
    // stay installed on a hidden list.
    installEventMonitor();
    resetSelection();
}

void CommandPaletteCollectionsList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeEventMonitor();
}

void CommandPaletteCollectionsList::installEventMonitor()
{
    if (m_monitoring)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void CommandPaletteCollectionsList::removeEventMonitor()
{
    // Both hideEvent() and the destructor come here, so the flag makes a second call harmless.
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}
