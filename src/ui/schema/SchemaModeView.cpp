/*
 * Shows a table's columns and indexes in two grids, fed from three sources: what the host passes
 * in, what a refresh reads and the additions pending in the tracker. A change in any of them leads
 * to showLists, which puts the pending additions after the loaded rows and refills a grid when its
 * list differs from the one last shown. New columns and indexes are recorded in the tracker first
 * and reach the grids from there. A refresh is a coroutine that may outlive the view, so it works
 * through guarded pointers and an attempt number that tells whether its result is still wanted.
 */
#include "ui/schema/SchemaModeView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "model/DatabaseError.h"
#include "services/DatabaseService.h"
#include "services/tabledata/SchemaAdditions.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/schema/IndexTableView.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaModeViewHeader.h"
#include "ui/schema/SchemaTableView.h"
#include "services/tabledata/SchemaModificationService.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The 1-point divider line in the separator colour; Qt widens its grab area around it.
class SeparatorHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so the line follows the appearance without being
        // told of a change.
        QPainter(this).fillRect(contentsRect(), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    }
};

// A vertical split that keeps the upper pane's share of its height through resizes; dragging the
// divider sets the share (0 to 1: either pane may close).
class RatioSplitter : public QSplitter {
public:
    RatioSplitter(double ratio, QWidget *parent) : QSplitter(Qt::Vertical, parent), m_ratio(ratio)
    {
        setHandleWidth(1);
        setChildrenCollapsible(true);
        setOpaqueResize(true);
        // Emitted when the divider is moved, not when setSizes runs in resizeEvent, so rounding
        // during resizes never drifts into the share. At a height of 401 with a 1-pixel handle the
        // length is 400, and a drag to 100 stores 0.25. A length of zero keeps the old share.
        connect(this, &QSplitter::splitterMoved, this, [this](int position) {
            const int length = height() - handleWidth();
            if (length > 0)
                m_ratio = std::clamp(double(position) / length, 0.0, 1.0);
        });
    }
    double ratio() const { return m_ratio; }

protected:
    QSplitterHandle *createHandle() override { return new SeparatorHandle(orientation(), this); }
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class first spreads the new height in its own way; setSizes then overrides
        // that. At a height of 501 and a share of 0.6 the upper pane gets 300 of 500. The lower
        // one takes the remainder, so that the two always add up to the length.
        QSplitter::resizeEvent(event);
        const int length = qMax(0, height() - handleWidth());
        const int upper = int(std::lround(length * m_ratio));
        setSizes({upper, length - upper});
    }

private:
    double m_ratio;
};

QWidget *makePlaceholder(QWidget *parent)
{
    auto *placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("NoSchemaDataPlaceholder"));
    auto *layout = new QVBoxLayout(placeholder);
    layout->setSpacing(12);
    // This stretch and the equal one at the end keep the symbol and the text centred at any
    // height.
    layout->addStretch(1);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(parent));
    auto *symbol = new QLabel(placeholder);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("tablecells"), 32, SystemColors::withOpacity(secondary, 0.5),
                                          placeholder->devicePixelRatioF()));
    auto *text = new QLabel(QObject::tr("No schema data"), placeholder);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(ViewStyle::font(13));
    ViewStyle::setTextColor(text, SystemColors::withOpacity(secondary, 0.7));
    layout->addWidget(symbol);
    layout->addWidget(text);
    layout->addStretch(1);
    return placeholder;
}

} // namespace

ShemaTableView::ShemaTableView(SchemaModificationTracker *tracker, DatabaseType type, NotificationCenter &notifications,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShemaTableView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_placeholder = makePlaceholder(m_stack);
    m_grid = new SchemaTableView(tracker, type, notifications, m_stack);
    // Added first, so it is the page shown until setColumns brings a list with at least one
    // column.
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_grid);
    layout->addWidget(m_stack);
}

bool ShemaTableView::isShowingPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void ShemaTableView::setColumns(const QList<DatabaseSchemaInfo> &columns)
{
    // The grid gets an empty list too, so no old rows wait behind the placeholder.
    m_grid->setColumns(columns);
    m_stack->setCurrentWidget(columns.isEmpty() ? m_placeholder : static_cast<QWidget *>(m_grid));
}

SchemaModeView::SchemaModeView(const std::optional<DatabaseSchemaResult> &schema,
                               const std::optional<QList<DatabaseIndexInfo>> &indexes, const QString &tableName,
                               const std::optional<QString> &schemaName, SchemaModificationTracker *tracker,
                               DatabaseService *service, DatabaseType databaseType, NotificationCenter &notifications,
                               QWidget *parent)
    : QWidget(parent), m_tableName(tableName), m_schemaName(schemaName), m_tracker(tracker), m_service(service),
      m_databaseType(databaseType), m_hostSchema(schema), m_hostIndexes(indexes), m_currentSchema(schema),
      m_currentIndexes(indexes)
{
    setObjectName(QStringLiteral("SchemaModeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new SchemaModeViewHeader(tableName, tracker, notifications, this);
    layout->addWidget(m_header);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("SchemaHeaderDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    m_splitter = new RatioSplitter(initialSplitRatio, this);
    m_columnsPane = new ShemaTableView(tracker, databaseType, notifications, m_splitter);
    m_indexesGrid = new IndexTableView(tracker, databaseType, notifications, m_splitter);
    // The order counts: the first widget added is the upper pane, the one whose share the splitter
    // keeps.
    m_splitter->addWidget(m_columnsPane);
    m_splitter->addWidget(m_indexesGrid);
    layout->addWidget(m_splitter, 1);

    // Requests come from this view's own grids only: another tab's grids never reach this tracker.
    SchemaTableView *columns = m_columnsPane->grid();
    connect(columns, &SchemaTableView::refreshRequested, this, &SchemaModeView::refreshSchema);
    connect(columns, &SchemaTableView::addColumnRequested, this, &SchemaModeView::addNewColumn);
    connect(m_indexesGrid, &IndexTableView::refreshRequested, this, &SchemaModeView::refreshSchema);
    connect(m_indexesGrid, &IndexTableView::addIndexRequested, this, &SchemaModeView::addNewIndex);
    connect(m_header, &SchemaModeViewHeader::searchTextChanged, this, [this](const QString &text) {
        m_searchText = text;
        m_columnsPane->grid()->setSearchText(text);
        m_indexesGrid->setSearchText(text);
    });
    // A null tracker is allowed: the view then shows the loaded rows alone, and the add methods do
    // nothing.
    if (m_tracker)
        connect(m_tracker, &SchemaModificationTracker::changed, this, &SchemaModeView::showLists);
    // A plain frame line takes its colour from the palette's WindowText. That is a stored value,
    // so it has to be set again whenever the appearance changes.
    const auto paintDivider = [divider] {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::WindowText,
                         SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(divider)));
        divider->setPalette(palette);
    };
    paintDivider();
    notifications.observe(divider, AppNotification::appAppearanceDidChange,
                          [paintDivider](const QVariantMap &) { paintDivider(); });
    // Fills the grids for the first time. With no columns at all, the pane already shows its
    // placeholder and is left alone.
    showLists();
}

SchemaModeView::~SchemaModeView()
{
    // The base destructor hides the grids, and a cell editor that loses the focus then commits
    // into the tracker: its change must not reach this view, whose own part is gone by then.
    if (m_tracker)
        disconnect(m_tracker, nullptr, this, nullptr);
    // The alert is a child of the window, not of this view, so it would otherwise stay open after
    // the view is gone.
    if (m_errorAlert)
        m_errorAlert->deleteLater();
}

void SchemaModeView::setSchema(const std::optional<DatabaseSchemaResult> &schema)
{
    // Compared with the host's last value, not with the one shown, so that a host repeating itself
    // can't undo a refresh. If the host gave A and a refresh read B, another A returns here and B
    // stays; a new value C replaces B.
    if (schema == m_hostSchema)
        return;
    m_hostSchema = schema;
    m_currentSchema = schema;
    showLists();
}

void SchemaModeView::setIndexes(const std::optional<QList<DatabaseIndexInfo>> &indexes)
{
    // Tested apart from the schema, so new indexes leave the current columns as they are.
    if (indexes == m_hostIndexes)
        return;
    m_hostIndexes = indexes;
    m_currentIndexes = indexes;
    showLists();
}

void SchemaModeView::setTableName(const QString &tableName)
{
    if (tableName == m_tableName)
        return;
    // Later refreshes and new index names use this name; a refresh already running keeps the one
    // it was started with.
    m_tableName = tableName;
    m_header->setTableName(tableName);
}

QList<DatabaseSchemaInfo> SchemaModeView::displayedColumns() const
{
    // The additions go into a copy. The loaded schema stays as read, and repeated calls do not
    // pile up pending rows in it.
    QList<DatabaseSchemaInfo> columns = m_currentSchema ? m_currentSchema->columns : QList<DatabaseSchemaInfo>();
    if (m_tracker)
        for (const ColumnModification &addition : m_tracker->pendingColumnAdditions())
            if (addition.column)
                columns.append(*addition.column);
    return columns;
}

QList<DatabaseIndexInfo> SchemaModeView::displayedIndexes() const
{
    QList<DatabaseIndexInfo> indexes = m_currentIndexes.value_or(QList<DatabaseIndexInfo>());
    if (m_tracker)
        for (const IndexModification &creation : m_tracker->pendingIndexCreations())
            if (creation.index)
                indexes.append(*creation.index);
    return indexes;
}

void SchemaModeView::showLists()
{
    // Only a real change reaches the grids, so an open cell editor survives unrelated updates.
    const QList<DatabaseSchemaInfo> columns = displayedColumns();
    // The second test catches a pane whose page does not fit the list although the list itself is
    // unchanged.
    if (columns != m_shownColumns || m_columnsPane->isShowingPlaceholder() != columns.isEmpty()) {
        // Stored before the pane is filled: should filling it close an editor and so change the
        // tracker, the nested call already compares with the new list.
        m_shownColumns = columns;
        m_columnsPane->setColumns(columns);
    }
    const QList<DatabaseIndexInfo> indexes = displayedIndexes();
    if (indexes != m_shownIndexes) {
        m_shownIndexes = indexes;
        m_indexesGrid->setIndexes(indexes);
    }
}

QString SchemaModeView::newColumnName() const
{
    // A null name matches addNewColumn, which adds nothing without a tracker.
    if (!m_tracker)
        return {};
    return SchemaAdditions::newColumnName(m_currentSchema ? m_currentSchema->columns : QList<DatabaseSchemaInfo>(),
                                          *m_tracker);
}

QString SchemaModeView::newIndexName() const
{
    if (!m_tracker)
        return {};
    return SchemaAdditions::newIndexName(m_tableName, m_currentIndexes.value_or(QList<DatabaseIndexInfo>()), *m_tracker);
}

void SchemaModeView::addNewColumn()
{
    if (!m_tracker)
        return;
    // The engine's default type from the start, so the type cell never has to fill it in.
    m_tracker->trackColumnAddition(SchemaAdditions::newColumn(
        m_currentSchema ? m_currentSchema->columns : QList<DatabaseSchemaInfo>(), *m_tracker,
        defaultSchemaDataType(m_databaseType)));
    // Changes nothing if the tracker's signal has already run it. The call makes sure that the new
    // row is in the grid before its name is edited below.
    showLists();
    SchemaTableView *grid = m_columnsPane->grid();
    grid->reloadData();
    // Pending additions are listed after the loaded rows, which is why the new column is looked
    // for at the end.
    grid->editNameOfLastRow();
}

void SchemaModeView::addNewIndex()
{
    if (!m_tracker)
        return;
    m_tracker->trackIndexAddition(SchemaAdditions::newIndex(m_tableName, m_schemaName,
                                                            m_currentIndexes.value_or(QList<DatabaseIndexInfo>()), *m_tracker));
    showLists();
    // Only the indexes grid reloads; the columns grid starts no edit.
    m_indexesGrid->reloadData();
}

void SchemaModeView::refreshSchema()
{
    // The new number makes every refresh still running stale. The returned task is dropped on
    // purpose: a QCoro task starts at once and runs on without its handle.
    runRefresh(QPointer<SchemaModeView>(this), m_service, m_tableName, m_schemaName, ++m_refreshAttempt);
}

// Static, with its arguments taken by value, because the coroutine's frame must keep them while
// the view or the service may be destroyed. After each wait the guarded pointers have to be tested
// again before they are used.
QCoro::Task<void> SchemaModeView::runRefresh(QPointer<SchemaModeView> self, QPointer<DatabaseService> service,
                                             QString table, std::optional<QString> schema, quint64 attempt)
{
    // Needs no test of self, since this runs before the first suspension, inside refreshSchema. It
    // is a count and not a flag because refreshes may overlap.
    ++self->m_refreshRunning;
    std::optional<DatabaseSchemaResult> readSchema;
    std::optional<QList<DatabaseIndexInfo>> readIndexes;
    std::optional<QString> failure;
    try {
        // Thrown into the handler below, so a lost connection is reported in the same way as a
        // failed read.
        if (!service)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        // One after the other: a schema read is dropped when the index read fails.
        auto schemaReading = service->fetchTableSchema(table, schema, true);
        readSchema = co_await std::move(schemaReading);
        // The service may have gone away during the first wait.
        if (!service)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        auto indexReading = service->fetchIndexes(table, schema, true);
        readIndexes = co_await std::move(indexReading);
    } catch (...) {
        // Only recorded here; the tests below decide whether the failure is shown at all.
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // Counted down before the stale test, or isRefreshing would stay true after an overtaken
    // refresh. If attempts 1 and 2 overlap and 1 ends first, the count drops from 2 to 1 and
    // attempt 1 leaves; attempt 2 then brings it to 0 and is applied.
    --self->m_refreshRunning;
    if (attempt != self->m_refreshAttempt)
        co_return;
    if (failure) {
        self->showError(QObject::tr("Failed to refresh schema: ") + *failure);
    } else {
        // Both lists are replaced together, after both reads have succeeded. The host's copies
        // stay untouched, as setSchema and setIndexes still compare with them.
        self->m_currentSchema = std::move(readSchema);
        self->m_currentIndexes = std::move(readIndexes);
        self->showLists();
    }
    // Sent last, so a listener finds the lists or the error message, and the running count,
    // already up to date.
    emit self->refreshFinished();
}

void SchemaModeView::showError(const QString &message)
{
    m_errorMessage = message;
    // The alert deletes itself when closed, which clears the guarded pointer, so the next failure
    // builds a new one.
    if (!m_errorAlert) {
        m_errorAlert = new QMessageBox(QMessageBox::Warning, tr("Error"), message, QMessageBox::Ok, window());
        m_errorAlert->setObjectName(QStringLiteral("SchemaRefreshErrorAlert"));
        m_errorAlert->setWindowModality(Qt::WindowModal);
        m_errorAlert->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SchemaModeView> self(this);
        // The stored message lasts as long as the alert is open; closing it makes errorMessage
        // empty again.
        connect(m_errorAlert, &QMessageBox::finished, this, [self] {
            if (self)
                self->m_errorMessage.reset();
        });
        // open returns at once, so refreshFinished is emitted while the alert is still on screen.
        m_errorAlert->open();
        return;
    }
    // A later failure replaces the message of the alert already shown.
    m_errorAlert->setText(message);
}

QMessageBox *SchemaModeView::errorAlert() const
{
    return m_errorAlert.data();
}

double SchemaModeView::splitRatio() const
{
    // The header knows only QSplitter, as RatioSplitter is local to this file. The cast holds
    // because the constructor creates no other kind.
    return static_cast<const RatioSplitter *>(m_splitter)->ratio();
}
