#pragma once

#include "model/QueryHistoryEntry.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class IconButton;

// The criteria a history list is narrowed by: empty sets and an absent outcome restrict nothing.
struct QueryHistoryFilters {
    QString searchText;
    QSet<QueryType> selectedQueryTypes;
    QSet<QuerySource> selectedSources;
    std::optional<bool> showSuccessOnly;

    bool hasActiveFilters() const { return !selectedQueryTypes.isEmpty() || !selectedSources.isEmpty() || showSuccessOnly; }
    int activeFilterCount() const
    {
        return int(selectedQueryTypes.size() + selectedSources.size()) + (showSuccessOnly ? 1 : 0);
    }
};

// One line above a history list: the search field, the "Filter" menu by kind, source and outcome
// with the count of filters on, and the button that asks to clear the history. It filters
// nothing itself: the embedding view owns the criteria and gets every change.
class QueryHistoryFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit QueryHistoryFilterBar(QWidget *parent = nullptr);

    const QueryHistoryFilters &filters() const { return m_filters; }
    void setFilters(const QueryHistoryFilters &filters);
    std::function<void(const QueryHistoryFilters &)> onFiltersChanged;
    std::function<void()> onClearHistory;

    QLineEdit *searchField() const { return m_search; }
    IconButton *filterButton() const { return m_filter; }
    IconButton *clearHistoryButton() const { return m_clear; }
    // The filter menu as it stands now (the caller owns it).
    QMenu *makeFilterMenu();

private:
    void change(const std::function<void(QueryHistoryFilters &)> &edit);
    void updateLabel();

    QueryHistoryFilters m_filters;
    QLineEdit *m_search;
    IconButton *m_filter;
    IconButton *m_clear;
};
