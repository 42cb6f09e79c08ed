/*
 * Shows the home workspace as a toolbar above one of three bodies: an empty state, a "no results"
 * text or a table of rows. New items, search edits and sort choices all end in refresh(), which
 * filters and sorts the full list, hands it to the model and picks the body. The list view is made
 * as tall as its rows and never scrolls itself; the page around it does, told through a callback
 * which row to reveal. Opening, creating and context menus are likewise passed to callbacks that
 * may be unset.
 */
#include "ui/home/WorkspaceList.h"

#include "platform/UserDefaults.h"
#include "ui/home/WorkspaceEmptyState.h"
#include "ui/home/WorkspaceListModel.h"
#include "ui/home/WorkspaceRowDelegate.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int searchOpenWidth = 220;
constexpr int searchClosedWidth = 28;

ButtonStyleParameters toolbarIconParameters()
{
    ButtonStyleParameters parameters;
    parameters.padding = QMarginsF(7, 5, 7, 5);
    parameters.cornerRadius = 7;
    return parameters;
}

// The column titles above the rows, placed where the rows draw their columns.
class WorkspaceColumnHeader : public QWidget {
public:
    explicit WorkspaceColumnHeader(QWidget *parent) : QWidget(parent)
    {
        // 28 in all: 2 above, a text line of 16, then 10 down to the separator on the bottom edge.
        setFixedHeight(2 + 16 + 10);
        setAccessibleRole(this, QAccessible::Grouping);
        setAccessibleName(tr("Columns: Name, Kind, Last Opened, Created"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(ViewStyle::font(12));
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
        // Computed at each paint from the current width, so the titles move with the columns when
        // the window is resized.
        const WorkspaceColumns columns = WorkspaceColumns::layout(WorkspaceColumns::inset, width() - WorkspaceColumns::inset);
        const QRectF line(0, 2, width(), 16);
        const auto text = [&](qreal x, qreal w, const QString &title) {
            painter.drawText(QRectF(x, line.top(), w, line.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        };
        // The name column has no width of its own: it takes what is left up to the kind column.
        text(columns.nameLeft, columns.kindLeft - columns.nameLeft, tr("Name"));
        text(columns.kindLeft, WorkspaceColumns::kindWidth, tr("Kind"));
        text(columns.lastOpenedLeft, WorkspaceColumns::dateWidth, tr("Last Opened"));
        text(columns.createdLeft, WorkspaceColumns::dateWidth, tr("Created"));
        painter.setPen(SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
        // Centred on the last pixel row: at a height of 28 the line runs at 27.5 and covers 27 to
        // 28.
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
};

} // namespace

WorkspaceList::WorkspaceList(UserDefaults *defaults, QWidget *parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("WorkspaceList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    toolbar->addStretch(1);
    ButtonStyleParameters createParameters;
    createParameters.cornerRadius = 7;
    m_createNotebook = new StyledButton(ButtonStyle::WorkspaceCreateButtonStyle, tr("Notebook"), this);
    m_createNotebook->setObjectName(QStringLiteral("CreateNotebookButton"));
    m_createConnection = new StyledButton(ButtonStyle::WorkspaceCreateButtonStyle, tr("Connection"), this);
    m_createConnection->setObjectName(QStringLiteral("CreateConnectionButton"));
    for (StyledButton *button : {m_createNotebook, m_createConnection}) {
        button->setStyleParameters(createParameters);
        button->setSymbolName(QStringLiteral("plus"));
        toolbar->addWidget(button);
    }
    m_createNotebook->setAccessibleName(tr("New Notebook"));
    m_createConnection->setAccessibleName(tr("New Connection"));
    connect(m_createNotebook, &QAbstractButton::clicked, this, [this] {
        if (onCreateNotebook)
            onCreateNotebook();
    });
    connect(m_createConnection, &QAbstractButton::clicked, this, [this] {
        if (onCreateConnection)
            onCreateConnection();
    });

    // Sort and search share one parent so that refresh() can hide both at once when there is
    // nothing to sort or search.
    m_sortSearchGroup = new QWidget(this);
    auto *group = new QHBoxLayout(m_sortSearchGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    m_sortButton = new StyledButton(ButtonStyle::ActionButtonStyle, QString(), m_sortSearchGroup);
    m_sortButton->setObjectName(QStringLiteral("WorkspaceSortButton"));
    m_sortButton->setStyleParameters(toolbarIconParameters());
    m_sortButton->setSymbolName(QStringLiteral("arrow.up.arrow.down"));
    m_sortButton->setAccessibleName(tr("Sort By"));
    m_sortButton->setToolTip(tr("Sort By"));
    m_sortMenu = new QMenu(this);
    m_sortMenu->setObjectName(QStringLiteral("WorkspaceSortMenu"));
    // The menu is built anew at each opening, so its check mark comes from the order stored at
    // that moment.
    connect(m_sortButton, &QAbstractButton::clicked, this, [this] {
        rebuildSortMenu();
        m_sortMenu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height())));
    });
    group->addWidget(m_sortButton);

    m_searchControl = new QWidget(m_sortSearchGroup);
    m_searchControl->setObjectName(QStringLiteral("WorkspaceSearchControl"));
    m_searchControl->setAutoFillBackground(false);
    auto *search = new QHBoxLayout(m_searchControl);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(0);
    m_searchButton = new StyledButton(ButtonStyle::ActionButtonStyle, QString(), m_searchControl);
    m_searchButton->setObjectName(QStringLiteral("WorkspaceSearchButton"));
    m_searchButton->setStyleParameters(toolbarIconParameters());
    m_searchButton->setSymbolName(QStringLiteral("magnifyingglass"));
    m_searchButton->setAccessibleName(tr("Search workspace"));
    connect(m_searchButton, &QAbstractButton::clicked, this, &WorkspaceList::showSearch);
    m_searchIcon = new QLabel(m_searchControl);
    m_searchIcon->setFixedWidth(20);
    m_searchField = new QLineEdit(m_searchControl);
    m_searchField->setObjectName(QStringLiteral("WorkspaceSearchField"));
    m_searchField->setPlaceholderText(tr("Search workspace"));
    m_searchField->setAccessibleName(tr("Search workspace"));
    m_searchField->setFrame(false);
    m_searchField->setFont(ViewStyle::font(12));
    // Lets eventFilter() see Escape before the field does.
    m_searchField->installEventFilter(this);
    // Fires for typing and for clear() alike, so code that empties the field need not refresh the
    // rows itself. refresh() uses the model and the list, so the text must not change before both
    // are made further down.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { refresh(RowChange::newQuery); });
    m_clearButton = new StyledButton(ButtonStyle::ActionButtonStyle, QString(), m_searchControl);
    m_clearButton->setObjectName(QStringLiteral("WorkspaceSearchClearButton"));
    m_clearButton->setStyleParameters(toolbarIconParameters());
    m_clearButton->setSymbolName(QStringLiteral("xmark.circle.fill"));
    m_clearButton->setAccessibleName(tr("Clear search"));
    connect(m_clearButton, &QAbstractButton::clicked, this, &WorkspaceList::clearSearch);
    search->addWidget(m_searchButton);
    search->addWidget(m_searchIcon);
    search->addWidget(m_searchField, 1);
    search->addWidget(m_clearButton);
    group->addWidget(m_searchControl);
    // Drives only the maximum width; the layout then gives the control as much of it as it can.
    m_searchAnimation = new QPropertyAnimation(m_searchControl, "maximumWidth", this);
    toolbar->addWidget(m_sortSearchGroup);
    layout->addLayout(toolbar);
    // Called once its widgets and the animation exist, since it touches them all. It puts the
    // closed state in place: button shown, field and icon hidden.
    setSearchVisible(false);
    // Pins minimum and maximum to the closed width for the first layout; setSearchVisible()
    // releases the minimum again when the search opens.
    m_searchControl->setFixedWidth(searchClosedWidth);

    auto *find = new QShortcut(QKeySequence::Find, this);
    // Find works while the focus is on this widget or anything inside it, and leaves the key to
    // others elsewhere in the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &WorkspaceList::showSearch);

    m_emptyState = new WorkspaceEmptyState(this);
    // Forwards to this list's own callback, read at the click, so the empty state's button and the
    // toolbar's take the same path.
    m_emptyState->onCreateConnection = [this] {
        if (onCreateConnection)
            onCreateConnection();
    };
    layout->addWidget(m_emptyState);

    m_noResults = new QLabel(this);
    m_noResults->setObjectName(QStringLiteral("WorkspaceNoResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    // The text quotes what the user typed; as plain text a search for "<b>" is shown literally
    // instead of being read as markup.
    m_noResults->setTextFormat(Qt::PlainText);
    m_noResults->setContentsMargins(0, 40, 0, 40);
    m_noResults->setProperty("secondaryText", true);
    layout->addWidget(m_noResults);

    m_table = new QWidget(this);
    auto *table = new QVBoxLayout(m_table);
    table->setContentsMargins(0, 4, 0, 4);
    table->setSpacing(8);
    m_header = new WorkspaceColumnHeader(m_table);
    table->addWidget(m_header);
    m_model = new WorkspaceListModel(this);
    m_list = new QListView(m_table);
    m_list->setObjectName(QStringLiteral("WorkspaceRows"));
    m_list->setAccessibleName(tr("Workspace"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new WorkspaceRowDelegate(m_model, m_list));
    // Lets the view measure one row for all. refresh() makes the same assumption when it
    // multiplies the row count by rowHeight.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // refresh() gives the list the full height of its rows, so a scroll bar would have nothing to
    // scroll.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No row is ever selected; the keyboard moves just the current index, and Return, the menu key
    // and onEnsureVisible work from that.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Reports pointer moves without a pressed button, which hover drawing depends on.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // For Return, Enter and the menu key, handled in eventFilter().
    m_list->installEventFilter(this);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    // Serves the pointer: a menu request from the keyboard is consumed in eventFilter() and does
    // not get here, hence the false. The position is in viewport coordinates, and a click below
    // the last row yields an invalid index and no menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid() && onContextMenu)
            onContextMenu(m_model->item(index.row()), m_list->viewport()->mapToGlobal(at), false);
    });
    // setModel() creates the selection model, so this connection has to follow it; setting another
    // model later would leave it attached to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && onEnsureVisible)
            onEnsureVisible(QRect(m_list->mapTo(this, m_list->visualRect(current).topLeft()),
                                  m_list->visualRect(current).size()));
    });
    table->addWidget(m_list);
    layout->addWidget(m_table);
    // Needs all the widgets above. With no items yet, it shows the empty state until setItems() is
    // called.
    refresh(RowChange::newQuery);
}

WorkspaceList::~WorkspaceList() = default;

void WorkspaceList::setItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds, QSet<QString> stoppedIds)
{
    m_items = std::move(items);
    m_containerBacked = std::move(containerBackedIds);
    m_stopped = std::move(stoppedIds);
    // The data changed but the search and order did not, so the model is updated rather than given
    // a new list.
    refresh(RowChange::sameQuery);
}

QString WorkspaceList::searchText() const
{
    return m_searchField->text();
}

void WorkspaceList::refresh(RowChange change)
{
    const bool empty = m_items.isEmpty();
    // Hiding the group leaves the search text in place, so it still filters when items return.
    m_sortSearchGroup->setVisible(!empty);
    // Filters first, so only the matches are sorted. The order is read from the defaults each
    // time, so a choice made in the menu takes effect without being kept here.
    const QList<WorkspaceItem> sorted =
        empty ? QList<WorkspaceItem>() : sortedItems(filteredItems(m_items, searchText()), WorkspaceSortOrder::stored(m_defaults));
    if (change == RowChange::sameQuery) {
        m_model->updateItems(sorted, m_containerBacked, m_stopped);
    } else {
        // The keyboard's place is kept by row number, not by item, and read before the model
        // changes. With row 4 current, a result of 10 rows makes row 4 current again, whichever
        // item is there; a result of 3 rows restores nothing.
        const int current = m_list->currentIndex().row();
        m_model->setItems(sorted, m_containerBacked, m_stopped);
        if (current >= 0 && current < m_model->rowCount())
            m_list->setCurrentIndex(m_model->index(current));
    }
    // The list shows all its rows at once: the height is their count times the row height, and 0
    // when nothing matches.
    m_list->setFixedHeight(int(sorted.size()) * WorkspaceRowDelegate::rowHeight);
    m_clearButton->setVisible(m_searchVisible && !searchText().isEmpty());
    // Exactly one of the three bodies is visible: no items at all, items but no match, or at least
    // one match.
    m_emptyState->setVisible(empty);
    m_noResults->setVisible(!empty && sorted.isEmpty());
    m_table->setVisible(!sorted.isEmpty());
    // Quotes the trimmed text, which is what filteredItems() searched for.
    if (!empty && sorted.isEmpty())
        m_noResults->setText(tr("No Results") + u'\n'
                             + tr("No workspace items match \"%1\".").arg(searchText().trimmed()));
}

void WorkspaceList::rebuildSortMenu()
{
    // Deletes the previous opening's actions along with their connections.
    m_sortMenu->clear();
    m_sortMenu->addSection(tr("Sort By"));
    const WorkspaceSortField current = WorkspaceSortOrder::stored(m_defaults).field;
    for (WorkspaceSortField field : allCases<WorkspaceSortField>()) {
        QAction *action = m_sortMenu->addAction(menuTitle(field));
        action->setCheckable(true);
        action->setChecked(field == current);
        // The field is captured by value, as the loop variable is gone when the action fires.
        // Clicking toggles the action's own check mark, which does no harm because the next
        // opening rebuilds the menu from the stored order.
        connect(action, &QAction::triggered, this, [this, field] {
            // Without defaults there is nowhere to keep a choice, so it is ignored and the default
            // order stays.
            if (!m_defaults)
                return;
            WorkspaceSortOrder::select(*m_defaults, field);
            // A new order moves rows just as a new search does, so it takes the same path;
            // choosing the current field flips its direction.
            refresh(RowChange::newQuery);
        });
    }
}

void WorkspaceList::setSearchVisible(bool visible)
{
    m_searchVisible = visible;
    m_searchButton->setVisible(!visible);
    m_searchIcon->setVisible(visible);
    m_searchField->setVisible(visible);
    // The same rule as in refresh(), repeated because opening or closing the search does not go
    // through there.
    m_clearButton->setVisible(visible && !searchText().isEmpty());
    if (visible) {
        // The icon is rendered on opening, in the colour and pixel ratio that hold at that moment.
        const bool dark = AppearanceService::isDarkFor(this);
        m_searchIcon->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), 12,
                                                    SystemColors::color(SystemColor::secondaryLabel, dark),
                                                    devicePixelRatioF()));
        m_searchControl->setContentsMargins(8, 5, 0, 5);
    } else {
        m_searchControl->setContentsMargins(0, 0, 0, 0);
        // A hidden field should not go on holding the keyboard focus.
        m_searchField->clearFocus();
    }
    const int target = visible ? searchOpenWidth : searchClosedWidth;
    // Leaves the animated maximum as the only bound; a minimum kept from setFixedWidth() would
    // limit how narrow the control may get.
    m_searchControl->setMinimumWidth(0);
    // Stops a run still in progress and starts from the width reached: closing while the opening
    // stands at 120 runs from 120 to 28 instead of jumping to 220 first.
    m_searchAnimation->stop();
    m_searchAnimation->setDuration(InterfaceEnvironment::motionDuration(this, 160, 10));
    // Asks the same helper with 1 and 0 to get a yes or no: a nonzero answer picks the eased
    // curve, zero the linear one.
    m_searchAnimation->setEasingCurve(InterfaceEnvironment::motionDuration(this, 1, 0) ? QEasingCurve::OutCubic
                                                                                      : QEasingCurve::Linear);
    m_searchAnimation->setStartValue(m_searchControl->width());
    m_searchAnimation->setEndValue(target);
    m_searchAnimation->start();
}

void WorkspaceList::showSearch()
{
    // When the search is already open, the button or shortcut just brings the focus back to it.
    if (!m_searchVisible)
        setSearchVisible(true);
    focusSearchAfterDelay();
}

void WorkspaceList::focusSearchAfterDelay()
{
    // Waits until the field has been shown and the click that led here is over. The field is the
    // timer's context, so nothing runs if it is destroyed meanwhile. With the shortcut reason, a
    // line edit selects its text, so typing replaces an earlier search.
    QTimer::singleShot(100, m_searchField, [field = m_searchField] { field->setFocus(Qt::ShortcutFocusReason); });
}

void WorkspaceList::handleSearchExit()
{
    // Escape works in two steps: the first empties the field, which brings all rows back, and the
    // next closes it. The search therefore never closes while a hidden text is still filtering the
    // rows.
    if (!searchText().isEmpty()) {
        m_searchField->clear();
        return;
    }
    setSearchVisible(false);
}

void WorkspaceList::clearSearch()
{
    m_searchField->clear();
    // The click moved attention to the clear button, which hides once the text is empty, so the
    // focus goes back to the still open field.
    focusSearchAfterDelay();
}

void WorkspaceList::openRow(int row)
{
    // Return without a current row arrives as -1 and is dropped here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const WorkspaceItem &item = m_model->item(row);
    // A stopped item opens neither by double-click nor by Return; its context menu stays
    // available.
    if (m_model->isStopped(item) || !onOpenItem)
        return;
    onOpenItem(item);
}

bool WorkspaceList::eventFilter(QObject *watched, QEvent *event)
{
    // The menu key asks for the commands of the row the keyboard is on, wherever the pointer is.
    if (watched == m_list && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu is placed at the middle of the current row, and the true tells the receiver
        // that it came from the keyboard.
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && onContextMenu)
            onContextMenu(m_model->item(current.row()),
                          m_list->viewport()->mapToGlobal(m_list->visualRect(current).center()), true);
        // Consumed even without a current row, so the view does not turn it into a
        // customContextMenuRequested at some other position.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The filter serves two widgets, so the key is tested together with its source: Escape
        // counts only in the field, Return and Enter only in the list.
        if (watched == m_searchField && key->key() == Qt::Key_Escape) {
            handleSearchExit();
            return true;
        }
        if (watched == m_list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openRow(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
