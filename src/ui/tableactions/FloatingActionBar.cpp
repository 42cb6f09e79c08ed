/*
 * Shows the paging, editing and mode buttons of one table tab and turns clicks into calls to
 * callbacks that the owner sets. The owner pushes page, row count and progress in through
 * setState, and refreshLabels derives the texts, visibility and enabled states from these, the
 * modification tracker and viewMode. An unset callback makes its action do nothing. setMode swaps
 * the row of buttons for the AI search or the command palette and back. Some actions arrive or
 * leave as notifications, which carry the table name or the tab id to say which bar or tab is
 * meant.
 */
#include "ui/tableactions/FloatingActionBar.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "model/DatabaseTab.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/tableactions/AISearchView.h"
#include "ui/tableactions/CommandPalette.h"
#include "ui/tableactions/CommandPaletteCollectionsList.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/WindowReader.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A symbol of the bar in the label colour, named by its tooltip.
IconButton *barButton(const QString &symbolName, const QString &tooltip, QWidget *parent)
{
    IconButton *button = makeToolbarIconButton(symbolName, {}, parent);
    // The bar's buttons keep their tool-button frame.
    button->setFixedSize(24, 24);
    button->setSymbolSize(14);
    button->setTint(SystemColor::label);
    button->setDisabledTint(SystemColor::tertiaryLabel);
    button->setTooltipText(tooltip);
    return button;
}

} // namespace

FloatingActionBar::FloatingActionBar(NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications)
{
    setObjectName(QStringLiteral("FloatingActionBar"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The buttons share one container so that setMode can hide the whole row at once.
    m_controls = new QWidget(this);
    outer->addWidget(m_controls);
    auto *layout = new QHBoxLayout(m_controls);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    m_refresh = barButton(QStringLiteral("arrow.clockwise"), tr("Refresh"), m_controls);
    m_previous = barButton(QStringLiteral("chevron.left"), tr("Previous Page"), m_controls);
    m_next = barButton(QStringLiteral("chevron.right"), tr("Next Page"), m_controls);
    m_pageLabel = new QLabel(m_controls);
    m_newRecord = new QPushButton(tr("New"), m_controls);
    m_discard = new QPushButton(tr("Discard"), m_controls);
    m_restoreDeleted = new QPushButton(tr("Restore Deleted"), m_controls);
    m_restoreDeleted->setObjectName(QStringLiteral("RestoreDeletedButton"));
    m_commit = new QPushButton(tr("Commit"), m_controls);
    m_modeToggle = new QPushButton(tr("Structure"), m_controls);
    // Reached with Tab, never by a click, as the bar's symbols: a click leaves the focus in the grid
    // (a commit then ends its editing itself).
    for (QPushButton *button : {m_newRecord, m_discard, m_restoreDeleted, m_commit, m_modeToggle})
        button->setFocusPolicy(Qt::TabFocus);
    m_aiSearchButton = barButton(QStringLiteral("sparkles"), tr("AI Search"), m_controls);
    m_aiSearchButton->setObjectName(QStringLiteral("AISearchButton"));
    m_filterButton = barButton(QStringLiteral("line.3.horizontal.decrease.circle"), tr("Filter"), m_controls);
    m_filterButton->setObjectName(QStringLiteral("FilterToggleButton"));
    // The casts give the list a single element type. Its order is the order on screen, which
    // differs from the order of creation: the filter button comes before the AI search.
    for (QWidget *w : {static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_previous),
                       static_cast<QWidget *>(m_pageLabel), static_cast<QWidget *>(m_next),
                       static_cast<QWidget *>(m_newRecord), static_cast<QWidget *>(m_restoreDeleted),
                       static_cast<QWidget *>(m_discard),
                       static_cast<QWidget *>(m_commit), static_cast<QWidget *>(m_modeToggle),
                       static_cast<QWidget *>(m_filterButton), static_cast<QWidget *>(m_aiSearchButton)})
        layout->addWidget(w);
    applyAppearance();
    // The bar's symbols follow the appearance; its plate does too.
    m_notifications.observe(this, AppNotification::appAppearanceDidChange,
                            [this](const QVariantMap &) { applyAppearance(); });

    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (onRefresh)
            onRefresh(m_page, m_pageSize, false);
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        // The page changes only when there is a handler to load it, so the label does not move to
        // a page nobody fetched. The new page shows at once, and a later setState overwrites it.
        if (m_page > 1 && onRefresh) {
            --m_page;
            onRefresh(m_page, m_pageSize, false);
        }
        refreshLabels();
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        // There is a next page while the rows up to the end of this one are fewer than the total.
        // With 50 rows a page and 150 rows, page 2 gives 100 < 150 and moves on, page 3 gives 150
        // < 150 and stays. The product is taken in 64 bits so that large tables do not overflow an
        // int.
        if (qint64(m_page) * m_pageSize < m_rowCount && onRefresh) {
            ++m_page;
            onRefresh(m_page, m_pageSize, false);
        }
        refreshLabels();
    });
    connect(m_newRecord, &QPushButton::clicked, this, [this] {
        // An unset viewMode counts as content, here as in refreshLabels. Read-only rows block new
        // records but not new fields.
        const bool schema = viewMode && viewMode() == DatabaseTab::ViewMode::schema;
        if (schema && onNewField)
            onNewField();
        else if (!schema && !m_rowsReadOnly && onNewRecord)
            onNewRecord();
    });
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (onDiscardChanges)
            onDiscardChanges();
    });
    connect(m_commit, &QPushButton::clicked, this, [this] {
        const bool schema = viewMode && viewMode() == DatabaseTab::ViewMode::schema;
        if (schema && onCommitSchemaModifications)
            onCommitSchemaModifications();
        else if (!schema && onCommitModifications)
            onCommitModifications();
    });
    connect(m_modeToggle, &QPushButton::clicked, this, [this] {
        // Both callbacks are needed: one to read the current mode, the other to change it.
        if (!viewMode || !setViewMode)
            return;
        setViewMode(viewMode() == DatabaseTab::ViewMode::content ? DatabaseTab::ViewMode::schema
                                                                  : DatabaseTab::ViewMode::content);
        // The mode is kept by the owner, not by the bar, so the labels have to be read afresh
        // after the change.
        refreshLabels();
    });
    connect(m_aiSearchButton, &QAbstractButton::clicked, this, [this] { setMode(Mode::aiSearch); });
    connect(m_filterButton, &QAbstractButton::clicked, this, &FloatingActionBar::toggleFilterBuilder);
    connect(m_restoreDeleted, &QPushButton::clicked, this, &FloatingActionBar::dropPendingDeletions);
    // Other views ask the bar of one table to add a record or refresh; the work runs after the post.
    auto forThisTable = [this](const QVariantMap &info) {
        // A missing name gives an invalid QVariant that converts to an empty string, which would
        // match a bar whose tableName is empty; the type test rules that out.
        const QVariant name = info.value(AppNotification::Key::tableName);
        return name.typeId() == QMetaType::QString && name.toString() == tableName;
    };
    m_notifications.observe(this, AppNotification::addNewRecord, [this, forThisTable](const QVariantMap &info) {
        if (forThisTable(info))
            QTimer::singleShot(0, this, [this] {
                // Tested when the timer fires, not when the notification arrives, so the state at
                // that moment counts. With the bar as the timer's context, nothing runs if the bar
                // has been destroyed meanwhile.
                if (!m_rowsReadOnly && onNewRecord)
                    onNewRecord();
            });
    });
    m_notifications.observe(this, AppNotification::tableRefresh, [this, forThisTable](const QVariantMap &info) {
        if (forThisTable(info))
            m_refreshPass.schedule();
    });
    // Window-wide, but a hidden tab's bar never sees it: only the shown tab's bar opens its palette.
    auto *palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(palette, &QShortcut::activated, this, [this] {
        // The selected tab is compared by id as well, and without an instance the shortcut does
        // nothing.
        const DatabaseTab *selected = instance ? instance->selectedTab() : nullptr;
        if (selected && selected->id() == tabID)
            setMode(Mode::commandPalette);
    });
    // Brings the buttons to a consistent state before the first setState; while viewMode is unset
    // that is the content state.
    refreshLabels();
}

// Tears down the views of the old mode, then builds those of the new one, so at most one special
// mode exists at a time. Its views are created anew on each entry and keep nothing from an earlier
// visit.
void FloatingActionBar::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    for (QWidget *modeView : {static_cast<QWidget *>(m_aiSearch), static_cast<QWidget *>(m_palette),
                              static_cast<QWidget *>(m_paletteList)})
        if (modeView) {
            modeView->hide();
            // The views' onBack callbacks lead here, so the caller may be the very view being
            // removed. Deleting it at once would destroy the callback while it runs; deleteLater
            // waits for the event loop, and hide takes it off the screen right away.
            modeView->deleteLater();
        }
    // The old views still exist until their deferred deletion, so the members are cleared now to
    // keep later calls from reaching them.
    m_aiSearch = nullptr;
    m_palette = nullptr;
    m_paletteList = nullptr;
    m_controls->setVisible(mode == Mode::normal);
    if (mode == Mode::commandPalette) {
        // The cast relies on the constructor having installed a QVBoxLayout. The list goes in at
        // the top and the palette at the bottom, which puts the results above the search field.
        auto *outer = static_cast<QVBoxLayout *>(layout());
        m_paletteList = new CommandPaletteCollectionsList(instance, tabID, this);
        m_palette = new CommandPalette(true, this);
        outer->insertWidget(0, m_paletteList);
        outer->addWidget(m_palette);
        m_paletteList->onBack = [this] { setMode(Mode::normal); };
        m_palette->onBack = [this] { setMode(Mode::normal); };
        m_palette->onSearchTextChanged = [this](const QString &text) {
            // The palette can outlive the mode change until its deferred deletion, by which time
            // the list member is null.
            if (m_paletteList)
                m_paletteList->setSearchText(text);
        };
        m_palette->show();
        m_paletteList->setSearchText(QString());
    }
    if (mode == Mode::aiSearch) {
        m_aiSearch = new AISearchView(instance, tableName, this);
        layout()->addWidget(m_aiSearch);
        m_aiSearch->onBack = [this] { setMode(Mode::normal); };
        // The handler is looked up when the query arrives, so one set after the view was opened is
        // still used.
        m_aiSearch->onLoadDocuments = [this](const QString &query) {
            if (onLoadDocuments)
                onLoadDocuments(query);
        };
        m_aiSearch->onRefresh = [this] {
            if (onRefresh && !m_loading)
                onRefresh(m_page, m_pageSize, true);
        };
        m_aiSearch->show();
    }
}

// Moves the bar to another tracker; null is accepted and leaves it with none. The old connection
// is cut first, or changes in the former tracker would go on refreshing this bar.
void FloatingActionBar::setModificationTracker(TableModificationTracker *tracker)
{
    if (m_tracker)
        disconnect(m_tracker, nullptr, this, nullptr);
    m_tracker = tracker;
    if (tracker)
        connect(tracker, &TableModificationTracker::changed, this, &FloatingActionBar::refreshLabels);
    // The new tracker may already hold deleted rows, and its changed signal tells only of later
    // changes.
    refreshLabels();
}

TableModificationTracker *FloatingActionBar::modificationTracker() const
{
    return m_tracker;
}

// Takes back the pending row deletions and leaves the other kinds of modification in place.
// Without deletions it returns early, so no needless reload is posted.
void FloatingActionBar::dropPendingDeletions()
{
    if (!m_tracker || !m_tracker->hasDeletedRows())
        return;
    m_tracker->clearModifications({RowModificationType::delete_});
    // Posted after the clearing, so that whoever reloads the table finds the deletions already
    // gone.
    m_notifications.post(AppNotification::tableReloadData, {{AppNotification::Key::tableName, tableName}});
}

void FloatingActionBar::toggleFilterBuilder()
{
    // The window goes along as the notification's object, together with the tab id, so without a
    // window there is nothing to address and nothing is posted.
    QWidget *window = WindowReader::windowOf(this);
    if (!window)
        return;
    m_notifications.post(AppNotification::toggleFilterBuilder,
                         {{AppNotification::Key::object, QVariant::fromValue<QObject *>(window)},
                          {AppNotification::Key::tabID, QVariant::fromValue(tabID)}});
}

// Takes over the owner's state as a whole and overwrites the page that the paging buttons set
// ahead of the load.
void FloatingActionBar::setState(int page, qint64 rowCount, int pendingChanges, bool isProcessingUpdates,
                                 bool isLoading, bool isCounting)
{
    // Pages count from 1, so a page of 0 or less becomes 1.
    m_page = qMax(1, page);
    m_rowCount = rowCount;
    m_counting = isCounting;
    m_pending = pendingChanges;
    m_processing = isProcessingUpdates;
    m_loading = isLoading;
    m_refresh->setEnabled(!isLoading);
    refreshLabels();
}

void FloatingActionBar::setRowsReadOnly(bool readOnly)
{
    if (readOnly == m_rowsReadOnly)
        return;
    m_rowsReadOnly = readOnly;
    refreshLabels();
}

// Writes the current colours into the style sheet as fixed values, which is why it must run again
// after each change of appearance. The selector goes by object name, so the plate's border and
// background do not spread to the child widgets.
void FloatingActionBar::applyAppearance()
{
    setStyleSheet(QStringLiteral("#FloatingActionBar { background: %1; border-radius: 14px; border: 1px solid %2; }")
                      .arg(SystemColors::current(SystemColor::controlBackground, this).name(QColor::HexArgb),
                           SystemColors::current(SystemColor::separator, this).name(QColor::HexArgb)));
}

void FloatingActionBar::refreshLabels()
{
    // Rounds up: with 50 rows a page, 101 rows give (101 + 49) / 50 = 3 pages. No rows give 49 /
    // 50 = 0, which is raised to 1, so an empty table reads as page 1 of 1.
    const qint64 pages = qMax<qint64>(1, (m_rowCount + m_pageSize - 1) / m_pageSize);
    // While rows are being counted the total is left out of the text, but the Next button still
    // goes by the row count last set.
    m_pageLabel->setText(m_counting ? tr("Page %1 of … (counting rows)").arg(m_page)
                                    : tr("Page %1 of %2").arg(m_page).arg(pages));
    m_previous->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < pages);
    const bool content = !viewMode || viewMode() == DatabaseTab::ViewMode::content;
    m_discard->setVisible(m_pending > 0);
    // Depends on the tracker and not on m_pending, so it follows the tracker's changed signal
    // without waiting for setState.
    m_restoreDeleted->setVisible(content && m_tracker && m_tracker->hasDeletedRows());
    // Stays visible during a save even when nothing is pending any more, so that "Saving…" can be
    // seen; it is disabled meanwhile to stop a second commit.
    m_commit->setVisible(m_pending > 0 || m_processing);
    m_commit->setEnabled(!m_processing);
    m_commit->setText(m_processing ? tr("Saving…") : tr("Commit"));
    m_modeToggle->setText(content ? tr("Structure") : tr("Data"));
    m_newRecord->setText(content ? tr("New Row") : tr("New Field"));
    // Read-only rows hide the button in content mode only; in schema mode it adds a field and
    // stays.
    m_newRecord->setVisible(!content || !m_rowsReadOnly);
}
