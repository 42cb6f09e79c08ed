/*
 * Edits the criteria of a history list and reports them to whoever embeds the bar. Typing and menu
 * choices both go through change(), which updates the held criteria, then the button caption, then
 * calls onFiltersChanged. Criteria set from outside come in through setFilters(). The menu is
 * built anew from the held criteria at each click, so its check marks need no upkeep while it is
 * closed.
 */
#include "ui/sidebar/QueryHistoryFilterBar.h"

#include "ui/kit/CustomTooltip.h"
#include "ui/kit/FilterTextField.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/sidebar/QueryHistoryRow.h"

#include <QHBoxLayout>
#include <QMenu>

QueryHistoryFilterBar::QueryHistoryFilterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QueryHistoryFilterBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    m_search = new FilterTextField(this);
    m_search->setPlaceholderText(tr("Search queries..."));
    m_search->setClearButtonEnabled(true);
    m_filter = new IconButton(ButtonStyle::CompactMenuButtonStyle, QStringLiteral("line.3.horizontal.decrease.circle"), this);
    m_filter->setObjectName(QStringLiteral("HistoryFilterButton"));
    m_filter->setSymbolSize(14);
    // The callback is looked up at click time, so it may be assigned after construction; without
    // one the click does nothing.
    m_clear = makeToolbarIconButton(QStringLiteral("trash"), [this] {
        if (onClearHistory)
            onClearHistory();
    }, this);
    m_clear->setObjectName(QStringLiteral("ClearHistoryButton"));
    m_clear->setFixedSize(24, 24);
    m_clear->setSymbolSize(14);
    m_clear->setTint(SystemColor::label);
    m_clear->setAccessibleName(tr("Clear all history"));
    setCustomTooltip(m_clear, tr("Clear all history"), std::nullopt, TooltipPosition::bottom, 1.0, 8);
    layout->addWidget(m_search, 1);
    layout->addWidget(m_filter);
    layout->addStretch(0);
    layout->addWidget(m_clear);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Capturing the text by reference is enough because change() runs the edit before it
        // returns.
        change([&text](QueryHistoryFilters &filters) { filters.searchText = text; });
    });
    connect(m_filter, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makeFilterMenu();
        // popup() returns at once, so the menu must free itself when it closes; otherwise each
        // click would leave one more child on the bar.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_filter->mapToGlobal(QPoint(0, m_filter->height())));
    });
    updateLabel();
}

void QueryHistoryFilterBar::setFilters(const QueryHistoryFilters &filters)
{
    m_filters = filters;
    // Setting the text emits textChanged, which leads through change() to onFiltersChanged; equal
    // text is skipped, which also keeps a callback that hands the same criteria back from looping.
    // The criteria are stored first, so that the callback already sees the new sets and outcome.
    if (m_search->text() != filters.searchText)
        m_search->setText(filters.searchText);
    updateLabel();
}

void QueryHistoryFilterBar::change(const std::function<void(QueryHistoryFilters &)> &edit)
{
    // The edit works on the held criteria in place, and the callback comes last so that it finds
    // both the criteria and the caption up to date.
    edit(m_filters);
    updateLabel();
    if (onFiltersChanged)
        onFiltersChanged(m_filters);
}

void QueryHistoryFilterBar::updateLabel()
{
    // Each selected type and source counts separately: two types, one source and "Failed Only"
    // give "Filter (4)". Search text is not counted, so a search alone leaves the plain caption.
    const QString count = m_filters.hasActiveFilters() ? QStringLiteral(" (%1)").arg(m_filters.activeFilterCount()) : QString();
    m_filter->setText(tr("Filter") + count);
}

QMenu *QueryHistoryFilterBar::makeFilterMenu()
{
    auto *menu = new QMenu(this);
    const QColor tint = SystemColors::current(SystemColor::label, this);
    menu->addSection(tr("Query Type"));
    for (QueryType type : {QueryType::select, QueryType::insert, QueryType::update, QueryType::delete_, QueryType::ddl, QueryType::raw}) {
        const QueryHistoryRow::Badge badge = QueryHistoryRow::typeBadge(type);
        QAction *action = menu->addAction(SymbolImage::icon(badge.symbol, 14, tint), badge.text);
        action->setCheckable(true);
        action->setChecked(m_filters.selectedQueryTypes.contains(type));
        connect(action, &QAction::triggered, this, [this, type] {
            change([type](QueryHistoryFilters &filters) {
                // remove() returns false when the type was not in the set, which is the case for
                // inserting it. One call thus toggles the choice without relying on the action's
                // check mark.
                if (!filters.selectedQueryTypes.remove(type))
                    filters.selectedQueryTypes.insert(type);
            });
        });
    }
    menu->addSection(tr("Source"));
    for (QuerySource source : {QuerySource::sqlEditor, QuerySource::documentUpdate, QuerySource::documentCreate,
                               QuerySource::documentDelete, QuerySource::schemaOperation, QuerySource::filterQuery}) {
        QAction *action = menu->addAction(QueryHistoryRow::sourceLabel(source));
        action->setCheckable(true);
        action->setChecked(m_filters.selectedSources.contains(source));
        connect(action, &QAction::triggered, this, [this, source] {
            change([source](QueryHistoryFilters &filters) {
                if (!filters.selectedSources.remove(source))
                    filters.selectedSources.insert(source);
            });
        });
    }
    menu->addSection(tr("Status"));
    QAction *success = menu->addAction(tr("Successful Only"));
    success->setCheckable(true);
    // An absent outcome equals neither true nor false, so with no choice made both status entries
    // stay unchecked.
    success->setChecked(m_filters.showSuccessOnly == true);
    connect(success, &QAction::triggered, this, [this] {
        change([](QueryHistoryFilters &filters) {
            filters.showSuccessOnly = filters.showSuccessOnly == true ? std::nullopt : std::optional<bool>(true);
        });
    });
    QAction *failed = menu->addAction(tr("Failed Only"));
    failed->setCheckable(true);
    failed->setChecked(m_filters.showSuccessOnly == false);
    connect(failed, &QAction::triggered, this, [this] {
        change([](QueryHistoryFilters &filters) {
            // Choosing the active outcome again returns to no restriction. Choosing the other one
            // replaces it, since a single optional holds both: from true, "Failed Only" goes
            // straight to false. The comparison with false must stay explicit, because negating
            // the optional would test for absence instead.
            filters.showSuccessOnly = filters.showSuccessOnly == false ? std::nullopt : std::optional<bool>(false);
        });
    });
    if (m_filters.hasActiveFilters()) {
        menu->addSeparator();
        connect(menu->addAction(tr("Clear Filters")), &QAction::triggered, this, [this] {
            // The search text is kept: it has its own clear button and does not count as an active
            // filter here.
            change([](QueryHistoryFilters &filters) {
                filters.selectedQueryTypes.clear();
                filters.selectedSources.clear();
                filters.showSuccessOnly.reset();
            });
        });
    }
    return menu;
}
