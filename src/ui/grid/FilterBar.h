#pragma once

#include "model/QueryResult.h"
#include "model/RowFilter.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class NotificationCenter;
class FilterBuilderButton;
class FilterBuilderDragDivider;
class FilterBuilderRowView;
class QScrollArea;
class UserDefaults;

// The filter bar above a table's grid: up to 8 condition rows ("where", then "and"/"or"; field,
// operator, value), Apply, Add Filter and Clear filters, and a divider that widens every value
// box. It never filters itself: each change of the conditions, the filter text to apply and its
// height go to the owner. It opens on "ToggleFilterBuilder" for its own tab and by itself for a
// condition with a field; its height is 28 per row, 8 between rows and 8 above and below.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int rowSpacing = 8;
    static constexpr int verticalPadding = 8;
    static constexpr int maximumConditions = 8;
    static inline const QString valueFieldWidthKey = QStringLiteral("FilterBuilder.valueFieldWidth");
    static inline const QString didCloseNotification = QStringLiteral("FilterBuilderDidClose");

    // Without user defaults the value width is not remembered.
    explicit FilterBar(NotificationCenter &notifications, QWidget *parent = nullptr, UserDefaults *defaults = nullptr);

    QList<DatabaseSchemaInfo> columns;
    QList<QueryColumnInfo> fallbackColumns;
    QList<FilterCondition> conditions;
    std::optional<QUuid> tabID;

    std::function<void(const QList<FilterCondition> &)> onConditionsChange;
    // None when the conditions cannot be applied; the owner has told the user why.
    std::function<std::optional<QString>(const QList<FilterCondition> &)> generateFilterQuery;
    std::function<void(const QString &)> onApplyFilter;
    std::function<void()> onLayoutInvalidated;
    std::function<void(qreal)> onHeightChanged;

    bool showFilterBuilder() const { return m_showFilterBuilder; }
    // A condition the owner counts as an applied filter (a field and a value).
    static bool isActive(const FilterCondition &condition);
    static qreal heightFor(bool open, int conditionCount);
    static QStringList columnSignatures(const QList<QueryColumnInfo> &columns);

    void update(const QList<DatabaseSchemaInfo> &newColumns, const QList<QueryColumnInfo> &newFallbackColumns,
                const QList<FilterCondition> &newConditions);
    void show();
    void hide(bool notify);
    int rowViewCount() const { return int(m_rowViews.size()); }
    FilterBuilderRowView *rowView(int index) const { return m_rowViews.value(index); }
    qreal valueFieldWidth() const { return m_valueFieldWidth; }
    FilterBuilderButton *applyButton() const { return m_applyButton; }
    FilterBuilderButton *addButton() const { return m_addButton; }

    void addCondition();
    void removeCondition(int index);
    void clearFilters();
    void applyFilter();
    void setField(const QString &field, int index);
    void setOperator(FilterOperator filterOperator, int index);
    void setValue(const QString &value, int index);
    void adjustValueFieldWidth(qreal delta);
    void persistValueFieldWidth();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void handleToggleFilterBuilder(const QVariantMap &info);
    QList<DatabaseSchemaInfo> effectiveColumns() const;
    FilterCondition newCondition(FilterConjunction conjunction) const;
    void fillFirstEmptyField();
    void refreshRows(bool rebuild);
    void updateButtonStates();
    // The rows and buttons follow the changed conditions, and the owner is told of them.
    void showChangedConditions();
    bool hasApplicableCondition() const;
    void reportHeight(bool force);
    void focusFirstValueField();
    void layoutContent();
    void open(bool focus);

    UserDefaults *m_defaults;
    bool m_showFilterBuilder = false;
    qreal m_lastReportedHeight = -1;
    qreal m_valueFieldWidth = 200;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_documentView = nullptr;
    QWidget *m_contentStack = nullptr;
    FilterBuilderDragDivider *m_divider = nullptr;
    FilterBuilderButton *m_applyButton = nullptr;
    FilterBuilderButton *m_addButton = nullptr;
    FilterBuilderButton *m_clearButton = nullptr;
    QList<FilterBuilderRowView *> m_rowViews;
};
