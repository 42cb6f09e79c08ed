/*
 * Shows the selected row of the selected tab as a list of field views, with buttons below to edit,
 * copy or delete it. Selection signals are wired to the current tab, and showSelection drops the
 * state of the previous row before it reloads. Button actions change flags such as m_isEditing or
 * m_saveError and then call reloadIfVisible; reload builds the widgets from those flags and the
 * tab's data. Saving and deleting run as coroutines that can outlive the view, and a successful
 * one posts a table refresh.
 */
#include "ui/rightpanel/RowDetailSidebarViewController.h"

#include "model/AppNotification.h"
#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/DatabaseValueJson.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/rightpanel/RowDetailFieldRowView.h"
#include "ui/rightpanel/SidebarActionButton.h"
#include "ui/rightpanel/SidebarDisclosureButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

using namespace RowDetailValueFormatting;

namespace {

const QString noIdentity = QStringLiteral("Cannot find row identifier");

// A button's own click rebuilds the section it sits in, so widgets go once their events are done.
void clearLayout(QLayout *layout)
{
    // takeAt hands over the item, so the loop ends with an empty layout and each item is deleted
    // below. Deleting an item does not delete its widget, which is why widgets are treated apart.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detached at once although deletion waits, so a search of the container's children,
            // as in actionButtons, no longer finds it.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout itself, emptied by the call above.
        delete item;
    }
}

// Gives nothing when the tab has no table data controller or its schema is not cached. Callers
// then go on without primary keys, column types or read-only marks.
std::optional<DatabaseSchemaResult> schemaOf(ConnectionInstance *instance, DatabaseTab *tab)
{
    if (!instance || !tab)
        return std::nullopt;
    if (auto *data = qobject_cast<TableDataController *>(instance->tableDataController(tab->id())))
        return data->cachedSchema();
    return std::nullopt;
}

} // namespace

// Puts the scroll area and the empty state into one container; reload shows exactly one of them.
// The two parts inside the scroll area, fields and actions, are filled separately.
RowDetailSidebarViewController::RowDetailSidebarViewController(ConnectionInstance *instance, QWidget *parent)
    : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("RowDetailSidebarViewController"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_contentContainer = new QWidget(this);
    root->addWidget(m_contentContainer);
    auto *container = new QVBoxLayout(m_contentContainer);
    container->setContentsMargins(0, 0, 0, 0);

    m_scrollView = new QScrollArea(m_contentContainer);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->viewport()->setAutoFillBackground(false);
    auto *document = new QWidget;
    document->setAutoFillBackground(false);
    auto *contentStack = new QVBoxLayout(document);
    contentStack->setContentsMargins(0, 0, 0, 16);
    contentStack->setSpacing(0);
    m_fieldsStackView = new QWidget(document);
    // Rows keep their own height; the stretch below takes the room left.
    m_fieldsStackView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fieldsLayout = new QVBoxLayout(m_fieldsStackView);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(0);
    contentStack->addWidget(m_fieldsStackView);
    m_actionsContainerView = new QWidget(document);
    m_actionsContainerView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new QVBoxLayout(m_actionsContainerView);
    m_actionsContainerView->layout()->setContentsMargins(0, 0, 0, 0);
    contentStack->addWidget(m_actionsContainerView);
    contentStack->addStretch(1);
    m_scrollView->setWidget(document);
    // setWidget turns the fill on; the sidebar's own background shows through.
    document->setAutoFillBackground(false);
    container->addWidget(m_scrollView);

    m_emptyStateStackView = new QWidget(m_contentContainer);
    auto *empty = new QVBoxLayout(m_emptyStateStackView);
    empty->setContentsMargins(16, 0, 16, 0);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto *symbol = new QLabel(m_emptyStateStackView);
    symbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    auto *message = new QLabel(tr("Select a row to view details"), m_emptyStateStackView);
    message->setObjectName(QStringLiteral("emptyStateMessage"));
    message->setFont(ViewStyle::font(12));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    empty->addWidget(message);
    empty->addStretch(1);
    container->addWidget(m_emptyStateStackView);

    // Nothing shows until the first reload.
    m_scrollView->hide();
    m_emptyStateStackView->hide();

    m_copiedResetTimer = new QTimer(this);
    m_copiedResetTimer->setSingleShot(true);
    m_copiedResetTimer->setInterval(copiedResetMs);
    // m_isCopied is part of the state that rebuildActions compares, so clearing it brings the copy
    // button's usual title back.
    connect(m_copiedResetTimer, &QTimer::timeout, this, [this] {
        m_isCopied = false;
        reloadIfVisible(true);
    });

    observeSelection();
    // Forgetting the field views and the shown state forces a rebuild: showsReadOnlyRowsOf then
    // fails on the count, and rebuildActions finds no state to match. The old widgets are still in
    // their layouts and go through clearLayout. Typed text survives, since it is kept in
    // m_editedValues.
    if (m_instance)
        m_instance->environment().notifications->observe(this, AppNotification::appAppearanceDidChange,
                                                         [this](const QVariantMap &) {
                                                             // Rows and buttons take their colours when
                                                             // they are made.
                                                             m_fieldRows.clear();
                                                             m_shownActions.reset();
                                                             reloadIfVisible(true);
                                                         });
}

RowDetailSidebarViewController::~RowDetailSidebarViewController() = default;

void RowDetailSidebarViewController::observeSelection()
{
    if (!m_instance)
        return;
    // Connects to the selected tab alone. The old connections are cut first, or a tab left behind
    // would go on triggering reloads and returning to it would connect it twice.
    const auto rewire = [this] {
        for (const QMetaObject::Connection &connection : std::as_const(m_selectionConnections))
            disconnect(connection);
        m_selectionConnections.clear();
        if (DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr) {
            for (auto signal : {&DatabaseTab::selectedRowDataChanged, &DatabaseTab::selectedRawRowDataChanged,
                                &DatabaseTab::selectedColumnOrderChanged})
                m_selectionConnections.append(connect(tab, signal, this, [this] { selectionChanged(); }));
        }
    };
    rewire();
    connect(m_instance, &ConnectionInstance::selectedTabChanged, this, [this, rewire] {
        rewire();
        selectionChanged();
    });
}

// A row is set on the tab in parts, each with its own signal, so one signal may arrive while other
// parts still belong to the previous row. The work is therefore scheduled, not done here.
void RowDetailSidebarViewController::selectionChanged()
{
    m_selectionPass.schedule();
}

void RowDetailSidebarViewController::showSelection()
{
    // The saved row read back from the server keeps what the save said of it (the server's
    // warnings) and its place; any other row starts afresh.
    const std::optional<SavedRow> saved = std::exchange(m_savedRow, std::nullopt);
    // True only if the same tab is selected and its row has the identity that was saved. After
    // saving the row with key 7, a selection of key 7 keeps the warnings and the scroll position;
    // key 8 clears them and starts at the top. The exchange above empties m_savedRow, so the
    // record serves one selection change.
    const bool readBack = saved && saved->tab && m_instance && saved->tab == m_instance->selectedTab()
                          && recordIdentifier() == saved->identity;
    // Copied out first, because the reset below clears m_saveError.
    const std::optional<QString> notice = readBack ? m_saveError : std::nullopt;
    resetTransientState();
    m_saveError = notice;
    reloadIfVisible(readBack);
}

// Drops unsaved edits, errors and a pending delete confirmation. It does not reload, which is left
// to the caller, and it leaves m_isActionsExpanded alone, so the section stays open or closed from
// row to row.
void RowDetailSidebarViewController::resetTransientState()
{
    m_copiedResetTimer->stop();
    m_isEditing = false;
    m_editedValues.clear();
    m_isSaving = false;
    m_saveError.reset();
    m_isCopied = false;
    m_isConfirmingDelete = false;
    m_isDeleting = false;
    m_deleteError.reset();
}

// While hidden, only the need for a reload is noted, however often this is called. The scroll wish
// is not kept: the reload in showEvent starts at the top.
void RowDetailSidebarViewController::reloadIfVisible(bool preserveScroll)
{
    if (isVisible())
        reload(preserveScroll);
    else
        needsReloadOnAttach = true;
}

void RowDetailSidebarViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (needsReloadOnAttach) {
        // Cleared before the reload, so that one showing loads once.
        needsReloadOnAttach = false;
        reload(false);
    }
}

// Follows the tab's column order and leaves out names the row lacks, as well as row columns the
// order omits. With a row of id, name and note and the order name, id, total, the result is name,
// id. Without an order the row's own keys are used.
QStringList RowDetailSidebarViewController::orderedColumnNames() const
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRowData())
        return {};
    const QueryRowMap &row = *tab->selectedRowData();
    const std::optional<QStringList> order = tab->selectedColumnOrder();
    if (!order)
        return row.keys();
    QStringList names;
    for (const QString &name : *order)
        if (row.contains(name))
            names.append(name);
    return names;
}

void RowDetailSidebarViewController::reload(bool preserveScroll)
{
    // Read before anything is rebuilt, as a change of content can move the bar.
    const int scrollOffset = m_scrollView->verticalScrollBar()->value();
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    const bool empty = !tab || !tab->selectedRowData() || tab->selectedRowData()->isEmpty();
    m_scrollView->setVisible(!empty);
    m_emptyStateStackView->setVisible(empty);
    if (empty) {
        const bool dark = AppearanceService::isDarkFor(this);
        auto *symbol = m_emptyStateStackView->findChild<QLabel *>(QStringLiteral("emptyStateSymbol"));
        // The symbol and text colours are set at each empty reload, so they follow the current
        // appearance.
        symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("rectangle.and.text.magnifyingglass"), 28,
                                              SystemColors::color(SystemColor::tertiaryLabel, dark), devicePixelRatioF()));
        ViewStyle::setTextColor(m_emptyStateStackView->findChild<QLabel *>(QStringLiteral("emptyStateMessage")),
                                SystemColors::color(SystemColor::secondaryLabel, dark));
        // Sent on this path too, so each reload ends with the signal.
        emit reloaded();
        return;
    }
    const QueryRowMap &row = *tab->selectedRowData();
    const QStringList columns = orderedColumnNames();
    // In edit mode the rows are rebuilt each time. After leaving it they are rebuilt once more,
    // because the views still there are editing ones.
    if (!m_isEditing && showsReadOnlyRowsOf(columns)) {
        // Another row of the same columns: the field views stay, only their values change. The
        // locale and zone are looked up once: the system zone is read from disk each time.
        const QLocale locale;
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const auto textOf = [&](const QueryRowInfo &cell) { return displayText(cell, locale, zone); };
        // Every name in columns was found in this same row by orderedColumnNames, so the lookup
        // can be dereferenced; the matching counts make the index valid.
        for (qsizetype index = 0; index < columns.size(); ++index)
            m_fieldRows[index]->showCell(*row.find(columns[index]), textOf);
    } else {
        // Painting is held back so the half-filled list is not shown.
        m_fieldsStackView->setUpdatesEnabled(false);
        rebuildFields(*tab, columns);
        m_fieldsStackView->setUpdatesEnabled(true);
    }
    rebuildActions();
    // A scroll bar limits its value to its range, so the layout is brought up to date before the
    // old offset is set.
    m_scrollView->widget()->layout()->activate();
    m_scrollView->verticalScrollBar()->setValue(preserveScroll ? scrollOffset : 0);
    emit reloaded();
}

bool RowDetailSidebarViewController::showsReadOnlyRowsOf(const QStringList &columns) const
{
    // The count is compared first, which makes the index below valid. Names must match in order
    // too: the same columns rearranged need a rebuild.
    if (m_fieldRows.size() != columns.size())
        return false;
    for (qsizetype index = 0; index < columns.size(); ++index)
        if (m_fieldRows[index]->isEditing() || m_fieldRows[index]->columnName() != columns[index])
            return false;
    return true;
}

// The tab must have row data, which reload has checked. Both the list of views and the layout are
// emptied, then filled in the order of columns.
void RowDetailSidebarViewController::rebuildFields(DatabaseTab &tab, const QStringList &columns)
{
    clearLayout(m_fieldsLayout);
    m_fieldRows.clear();
    const QueryRowMap &row = *tab.selectedRowData();
    // Types and writability matter only for editing. Empty facts are enough for a read-only row,
    // which ignores the editable argument.
    const ColumnFacts facts = m_isEditing ? columnFacts(&tab) : ColumnFacts();
    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QPointer<RowDetailSidebarViewController> self(this);
    for (const QString &column : columns) {
        const std::optional<QueryRowInfo> cell = row.find(column);
        if (!cell)
            continue;
        const FieldKind kind = facts.kind(*cell, column);
        const bool editable = facts.isEditable(column, kind);
        const auto edited = m_editedValues.constFind(column);
        // edited points to an entry only when this is true, so each use of it below depends on
        // this check.
        const bool editingThis = m_isEditing && edited != m_editedValues.cend();
        // Typed text comes from m_editedValues, so a rebuild during editing, say after a refused
        // save, keeps it. A field that cannot be typed shows its display text even in edit mode.
        const QString text = editingThis && editable ? edited->text : displayText(*cell, locale, zone);
        RowDetailFieldRowView::Callbacks callbacks;
        // Typing goes straight into m_editedValues without a reload, which would replace the very
        // view being typed in. The column is captured by value, as the callback outlives the loop.
        callbacks.onTextChange = [self, column](const QString &changed) {
            if (self)
                self->m_editedValues[column].text = changed;
        };
        callbacks.onNullChange = [self, column](bool isNull) {
            if (self)
                self->m_editedValues[column].isNull = isNull;
        };
        auto *field = new RowDetailFieldRowView(column, *cell, text, m_isEditing, editingThis && edited->isNull,
                                                editable, std::move(callbacks), m_fieldsStackView);
        m_fieldsLayout->addWidget(field);
        m_fieldRows.append(field);
    }
}

void RowDetailSidebarViewController::rebuildActions()
{
    const std::optional<DatabaseSchemaResult> relation = schemaOf(m_instance, m_instance ? m_instance->selectedTab() : nullptr);
    const bool rowsReadOnly = relation && relation->isReadOnly;
    // Holds everything the buttons and the error line depend on. A new flag that affects them has
    // to be added here too, or the comparison below would leave the old buttons in place. A save
    // error takes precedence over a delete error.
    const ActionsState state{m_isEditing, m_isSaving, m_isConfirmingDelete, m_isDeleting, m_isCopied,
                             m_isActionsExpanded, rowsReadOnly, m_saveError ? m_saveError : m_deleteError};
    // The same buttons as shown: nothing to build.
    if (m_shownActions == state)
        return;
    m_shownActions = state;
    auto *outer = static_cast<QVBoxLayout *>(m_actionsContainerView->layout());
    clearLayout(outer);
    QPointer<RowDetailSidebarViewController> self(this);
    // Turns a member function into a click handler with a guarded pointer. Pointer and action are
    // captured by value, because the handler is used long after this function has returned.
    const auto call = [self](void (RowDetailSidebarViewController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    auto *disclosure = new SidebarDisclosureButton(tr("ACTIONS"), m_isActionsExpanded,
                                                   call(&RowDetailSidebarViewController::toggleActions),
                                                   m_actionsContainerView);
    outer->addWidget(disclosure);
    outer->setContentsMargins(12, 0, 12, 0);
    outer->setSpacing(0);
    if (!m_isActionsExpanded)
        return;
    auto *inner = new QVBoxLayout;
    inner->setSpacing(5);
    using Style = SidebarActionButton::Style;
    const auto add = [&](const QString &title, const std::optional<QString> &symbol, Style style, bool enabled,
                         void (RowDetailSidebarViewController::*action)()) {
        inner->addWidget(new SidebarActionButton(title, symbol, style, enabled, call(action), m_actionsContainerView));
    };
    // One of three sets is shown: editing, confirming a delete, or the plain actions. beginEditing
    // and requestDelete each clear the other's flag, so the first two do not compete.
    if (m_isEditing) {
        // Both buttons are disabled while the write runs, so it can be neither started twice nor
        // cancelled halfway from here.
        add(m_isSaving ? tr("Saving...") : tr("Save Changes"), std::nullopt, Style::primary, !m_isSaving,
            &RowDetailSidebarViewController::saveChanges);
        add(tr("Cancel"), std::nullopt, Style::normal, !m_isSaving, &RowDetailSidebarViewController::cancelEditing);
    } else if (m_isConfirmingDelete) {
        add(m_isDeleting ? tr("Deleting...") : tr("Confirm Delete"), std::nullopt, Style::destructivePrimary,
            !m_isDeleting, &RowDetailSidebarViewController::confirmDelete);
        add(tr("Cancel"), std::nullopt, Style::normal, !m_isDeleting, &RowDetailSidebarViewController::cancelDelete);
    } else {
        add(tr("Edit"), QStringLiteral("pencil.line"), Style::normal, true, &RowDetailSidebarViewController::beginEditing);
        add(m_isCopied ? tr("Copied!") : tr("Copy as JSON"),
            m_isCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.plaintext"), Style::normal, true,
            &RowDetailSidebarViewController::copyRowAsJSON);
        // The server never deletes a row of such a relation (a materialized view).
        if (!rowsReadOnly)
            add(tr("Delete"), QStringLiteral("trash"), Style::destructive, true, &RowDetailSidebarViewController::requestDelete);
    }
    outer->addLayout(inner);
    if (const std::optional<QString> error = m_saveError ? m_saveError : m_deleteError) {
        auto *label = new QLabel(*error, m_actionsContainerView);
        label->setObjectName(QStringLiteral("actionError"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(ViewStyle::font(11));
        label->setContentsMargins(0, 6, 0, 0);
        ViewStyle::setTextColor(label, SystemColors::color(SystemColor::systemRed, AppearanceService::isDarkFor(this)));
        outer->addWidget(label);
    }
}

void RowDetailSidebarViewController::toggleActions()
{
    m_isActionsExpanded = !m_isActionsExpanded;
    // The scroll position is kept, so the header just clicked does not jump away.
    reloadIfVisible(true);
}

void RowDetailSidebarViewController::beginEditing()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRowData())
        return;
    m_editedValues.clear();
    // Each column starts with the stored form of its value. saveChanges compares with the same
    // form, so a field left alone is recognised as unchanged.
    for (const QueryRowMap::Entry &cell : *tab->selectedRowData())
        m_editedValues.insert(cell.key, storedForm(cell.value));
    m_saveError.reset();
    m_deleteError.reset();
    m_isConfirmingDelete = false;
    m_isEditing = true;
    reloadIfVisible(true);
}

void RowDetailSidebarViewController::cancelEditing()
{
    m_editedValues.clear();
    m_saveError.reset();
    // With the flag off, the next reload finds editing views that no longer fit and builds
    // read-only ones from the tab's data.
    m_isEditing = false;
    reloadIfVisible(true);
}

// An empty list means either that the table has no primary key or that its schema is not cached.
QStringList RowDetailSidebarViewController::primaryKeyColumns(DatabaseTab *tab) const
{
    const std::optional<DatabaseSchemaResult> schema = schemaOf(m_instance, tab);
    return schema ? schema->primaryKeyColumns() : QStringList();
}

// Gathered once for a whole pass over the columns, instead of searching the schema again for each
// field.
RowDetailSidebarViewController::ColumnFacts RowDetailSidebarViewController::columnFacts(DatabaseTab *tab) const
{
    ColumnFacts facts;
    if (const std::optional<DatabaseSchemaResult> schema = schemaOf(m_instance, tab))
        for (const DatabaseSchemaInfo &column : schema->columns) {
            facts.types.insert(column.columnName, column.dataType);
            if (!column.isWritable())
                facts.unwritable.insert(column.columnName);
        }
    return facts;
}

FieldKind RowDetailSidebarViewController::ColumnFacts::kind(const QueryRowInfo &cell, const QString &column) const
{
    const auto type = types.constFind(column);
    // A column without a known type is judged by its cell alone.
    return fieldKind(cell, type == types.cend() ? std::nullopt : std::optional(*type));
}

bool RowDetailSidebarViewController::ColumnFacts::isEditable(const QString &column, FieldKind kind) const
{
    // Both must agree: the kind of value can be typed, and the schema does not mark the column as
    // unwritable.
    return RowDetailValueFormatting::isEditable(kind) && !unwritable.contains(column);
}

// Names the row by its raw values, not by the display texts or the edits, together with the column
// order and the primary key. Without any of the first two parts there is no identity, and saving
// or deleting reports that instead of writing.
std::optional<DatabaseRecordID> RowDetailSidebarViewController::recordIdentifier() const
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRawRowData() || !tab->selectedColumnOrder())
        return std::nullopt;
    const QueryRawRowMap raw = *tab->selectedRawRowData();
    return DatabaseRecordID::forRow([&raw](const QString &column) { return raw.value(column); },
                                    *tab->selectedColumnOrder(), primaryKeyColumns(tab));
}

std::optional<EditedField> RowDetailSidebarViewController::editedField(const QString &column) const
{
    const auto found = m_editedValues.constFind(column);
    if (found == m_editedValues.cend())
        return std::nullopt;
    return *found;
}

void RowDetailSidebarViewController::setEditedText(const QString &column, const QString &text)
{
    // Only columns being edited are accepted; outside edit mode the map is empty and the call does
    // nothing. The field view is not updated.
    if (m_editedValues.contains(column))
        m_editedValues[column].text = text;
}

void RowDetailSidebarViewController::setEditedNull(const QString &column, bool isNull)
{
    if (m_editedValues.contains(column))
        m_editedValues[column].isNull = isNull;
}

void RowDetailSidebarViewController::saveChanges()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRowData() || !tab->selectedRawRowData() || !tab->selectedColumnOrder())
        return;
    // Taken from the values as read, so a row whose key is being edited is still found under its
    // old key.
    const std::optional<DatabaseRecordID> identity = recordIdentifier();
    if (!identity) {
        m_saveError = noIdentity;
        reloadIfVisible(true);
        return;
    }
    QHash<QString, DatabaseValue> changes;
    const ColumnFacts facts = columnFacts(tab);
    for (const QueryRowMap::Entry &cell : *tab->selectedRowData()) {
        const auto edited = m_editedValues.constFind(cell.key);
        const FieldKind kind = facts.kind(cell.value, cell.key);
        // Only real changes are collected. If name goes from Ann to Bob and id and note stay as
        // they were, changes holds name alone. A field typed back to its stored form counts as
        // unchanged.
        if (edited == m_editedValues.cend() || !facts.isEditable(cell.key, kind) || *edited == storedForm(cell.value))
            continue;
        const ParsedValue parsed = parseEditedValue(cell.key, *edited, kind);
        if (!parsed.value) {
            // Nothing is written while any field does not read as its kind.
            m_saveError = parsed.refusal;
            reloadIfVisible(true);
            return;
        }
        changes.insert(cell.key, *parsed.value);
    }
    // Nothing differs, so edit mode ends without a write or a table refresh.
    if (changes.isEmpty()) {
        m_isEditing = false;
        m_editedValues.clear();
        reloadIfVisible(true);
        return;
    }
    // Set before runSave, which starts running at once and clears the flag itself when the write
    // is over.
    m_isSaving = true;
    m_saveError.reset();
    reloadIfVisible(true);
    runSave(this, tab, *identity, std::move(changes));
}

// Works through the guarded self because the view or the tab may go while the server answers. The
// parameters are taken by value, as a coroutine keeps copies of those but only the address behind
// a reference.
QCoro::Task<void> RowDetailSidebarViewController::runSave(QPointer<RowDetailSidebarViewController> self,
                                                          QPointer<DatabaseTab> tab, DatabaseRecordID identity,
                                                          QHash<QString, DatabaseValue> changes)
{
    if (!self || !tab || !self->m_instance)
        co_return;
    // Copied before the wait; afterwards the tab may be gone, and the refresh still needs the
    // name.
    const QString table = tab->name();
    RecordValues values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        values.insert(it.key(), QVariant::fromValue(it.value()));
    std::exception_ptr failure;
    QStringList warnings;
    try {
        warnings = co_await self->m_instance->databaseService()->updateRecord(table, tab->databaseSchema(), identity, values);
    } catch (...) {
        // The exception is kept rather than handled here, so success and failure both pass the
        // check of self before a member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_isSaving = false;
    // After a failure edit mode and the typed values remain, so the save can be tried again.
    if (failure) {
        self->m_saveError = describeException(failure);
        self->reloadIfVisible(true);
        emit self->writeFinished(*self->m_saveError);
        co_return;
    }
    self->m_isEditing = false;
    self->m_editedValues.clear();
    // Recorded before the refresh is posted, so showSelection can recognise this row when it is
    // read back.
    self->m_savedRow = SavedRow{tab, identity};
    // Written, but not as typed: the server stored a value cut or converted.
    if (!warnings.isEmpty())
        self->m_saveError = tr("The row was written with the server's warnings:") + QLatin1Char('\n') + warnings.join(QLatin1Char('\n'));
    self->reloadIfVisible(true);
    self->postTableRefresh(table);
    // An empty string reports success, also when there were warnings; a failure carries its
    // message.
    emit self->writeFinished(QString());
}

// Only asks for confirmation: the record is deleted by confirmDelete. Edit mode ends here and its
// unsaved values are dropped.
void RowDetailSidebarViewController::requestDelete()
{
    m_deleteError.reset();
    m_saveError.reset();
    m_editedValues.clear();
    m_isEditing = false;
    m_isConfirmingDelete = true;
    reloadIfVisible(true);
}

void RowDetailSidebarViewController::cancelDelete()
{
    m_deleteError.reset();
    m_isConfirmingDelete = false;
    reloadIfVisible(true);
}

void RowDetailSidebarViewController::confirmDelete()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRawRowData() || !tab->selectedColumnOrder())
        return;
    // Built as for a save; without it the delete is not attempted and the reason appears under the
    // buttons.
    const std::optional<DatabaseRecordID> identity = recordIdentifier();
    if (!identity) {
        m_deleteError = noIdentity;
        reloadIfVisible(true);
        return;
    }
    // Set before runDelete starts, for the same reason as m_isSaving in saveChanges.
    m_isDeleting = true;
    m_deleteError.reset();
    reloadIfVisible(true);
    runDelete(this, tab, *identity);
}

// Follows the pattern of runSave: guarded pointers, the table name copied before the wait, and
// self checked again after it.
QCoro::Task<void> RowDetailSidebarViewController::runDelete(QPointer<RowDetailSidebarViewController> self,
                                                            QPointer<DatabaseTab> tab, DatabaseRecordID identity)
{
    if (!self || !tab || !self->m_instance)
        co_return;
    const QString table = tab->name();
    std::exception_ptr failure;
    try {
        co_await self->m_instance->databaseService()->deleteRecord(table, tab->databaseSchema(), identity);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_isDeleting = false;
    if (failure) {
        // The confirmation stays on display with the error, so the delete can be repeated or
        // cancelled.
        self->m_deleteError = describeException(failure);
        self->reloadIfVisible(true);
        emit self->writeFinished(*self->m_deleteError);
        co_return;
    }
    self->m_isConfirmingDelete = false;
    if (DatabaseTab *selected = self->m_instance ? self->m_instance->selectedTab() : nullptr) {
        selected->setSelectedRowIndex(std::nullopt);
        selected->setSelectedRowData(std::nullopt);
        selected->setSelectedRawRowData(std::nullopt);
    }
    // The deleted row's scroll position is not worth keeping.
    self->reloadIfVisible(false);
    self->postTableRefresh(table);
    emit self->writeFinished(QString());
}

void RowDetailSidebarViewController::copyRowAsJSON()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab || !tab->selectedRowData())
        return;
    m_saveError.reset();
    m_deleteError.reset();
    // Every column, also those the grid hides, keys sorted.
    QMap<QString, std::optional<DatabaseValue>> cells;
    // The map sorts by name and ordered_json keeps the order of insertion, so id, name, age comes
    // out as age, id, name. A NULL cell becomes a JSON null.
    for (const QueryRowMap::Entry &cell : *tab->selectedRowData())
        cells.insert(cell.key, cell.value.value());
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        row[it.key().toStdString()] = it.value() ? databaseValueJson(*it.value()) : nlohmann::ordered_json(nullptr);
    const std::optional<QString> text = prettyJson(row);
    // The clipboard is left as it was, and the message uses the same error line as a failed save.
    if (!text) {
        m_saveError = tr("The row holds a number that JSON cannot represent (NaN or infinity).");
        reloadIfVisible(true);
        return;
    }
    QGuiApplication::clipboard()->setText(*text);
    m_isCopied = true;
    // Starting a running timer begins its interval again, so a second copy shows the confirmation
    // for its full time.
    m_copiedResetTimer->start();
    reloadIfVisible(true);
}

void RowDetailSidebarViewController::postTableRefresh(const QString &table)
{
    if (m_instance)
        m_instance->environment().notifications->post(AppNotification::tableRefresh, {{QStringLiteral("tableName"), table}});
}

bool RowDetailSidebarViewController::isShowingEmptyState() const
{
    // Asks isHidden and not isVisible, so the answer holds even while the whole panel is off
    // screen.
    return !m_emptyStateStackView->isHidden();
}

QStringList RowDetailSidebarViewController::shownColumns() const
{
    QStringList names;
    if (m_scrollView->isHidden())
        return names;
    // Reads the layout, so the names come in the order shown.
    for (int i = 0; i < m_fieldsLayout->count(); ++i)
        if (auto *row = qobject_cast<RowDetailFieldRowView *>(m_fieldsLayout->itemAt(i)->widget()))
            names.append(row->columnName());
    return names;
}

QList<SidebarActionButton *> RowDetailSidebarViewController::actionButtons() const
{
    // Old buttons waiting for deletion are not among these, since clearLayout has already detached
    // them.
    return m_actionsContainerView->findChildren<SidebarActionButton *>();
}
