#pragma once

#include "model/QueryResult.h"
#include "model/RowFilter.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The filter bar of a table tab: one row per condition (conjunction, field, operator, value) with
// add, clear and apply. It opens itself for an active condition and on "ToggleFilterBuilder" for
// its tab, and reports its height: 28·n + 8·(n − 1) + 16 for n rows when open, 0 when closed.
class FilterBuilderAppKitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int rowSpacing = 8;
    static constexpr int verticalPadding = 8;

    explicit FilterBuilderAppKitView(QWidget *parent = nullptr);

    QList<DatabaseSchemaInfo> columns;
    QList<QueryColumnInfo> fallbackColumns;
    QList<FilterCondition> conditions;
    std::optional<QUuid> tabID;

    std::function<void(const QList<FilterCondition> &)> onConditionsChange;
    std::function<QString(const QList<FilterCondition> &)> generateFilterQuery;
    std::function<void(const QString &)> onApplyFilter;
    std::function<void()> onLayoutInvalidated;
    std::function<void(qreal)> onHeightChanged;

    bool showFilterBuilder() const { return m_showFilterBuilder; }
    static bool isActive(const FilterCondition &condition);
    static qreal heightFor(bool open, int conditionCount);

    // Takes new inputs; opens for an active condition; rebuilds rows when needed; reports height.
    void update(const QList<DatabaseSchemaInfo> &newColumns, const QList<QueryColumnInfo> &newFallbackColumns,
                const QList<FilterCondition> &newConditions);
    void show();
    void close();
    void toggle();
    int rowViewCount() const { return int(m_rows.size()); }

    // Applies the current rows as a filter (the "Apply" button).
    void apply();
    void clearConditions();
    void addCondition();

private:
    struct Row {
        QWidget *widget = nullptr;
        QComboBox *conjunction = nullptr;
        QComboBox *field = nullptr;
        QComboBox *filterOperator = nullptr;
        QLineEdit *value = nullptr;
    };

    QStringList fieldNames() const;
    void rebuildRows();
    void updateRowControls();
    void readRows();
    void reportHeight(bool force);

    QVBoxLayout *m_rowsLayout = nullptr;
    QList<Row> m_rows;
    bool m_showFilterBuilder = false;
    std::optional<qreal> m_lastReportedHeight;
    bool m_updatingRows = false;
};
