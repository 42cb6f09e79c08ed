#pragma once

#include "model/RowFilter.h"
#include "model/SchemaTypes.h"

#include <QWidget>

#include <functional>

class FilterBuilderCloseButton;
class FilterBuilderMenuControl;
class FilterBuilderTextField;
class FilterBuilderTokenView;

// One condition of the filter bar: delete, "where"/"and"/"or", field, operator and value.
class FilterBuilderRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultValueWidth = 200;
    // Delete, token, field and operator with the spacing between the five controls.
    static constexpr int fixedControlsWidth() { return 24 + 64 + 160 + 120 + 4 * 10; }

    explicit FilterBuilderRowView(QWidget *parent = nullptr);

    std::function<void()> onDelete;
    std::function<void(const QString &)> onFieldSelect;
    std::function<void(FilterOperator)> onOperatorSelect;
    std::function<void(const QString &)> onValueChange;
    std::function<void()> onSubmit;

    void configure(const FilterCondition &condition, bool isFirst, const QList<DatabaseSchemaInfo> &columns);
    void setValueWidth(int width);

    FilterBuilderCloseButton *deleteButton() const { return m_deleteButton; }
    FilterBuilderTokenView *conjunctionView() const { return m_conjunctionView; }
    FilterBuilderMenuControl *fieldButton() const { return m_fieldButton; }
    FilterBuilderMenuControl *operatorButton() const { return m_operatorButton; }
    FilterBuilderTextField *valueField() const { return m_valueField; }

    // The menus' choices, as a click on an item makes them.
    void selectField(const QString &field);
    void selectOperator(FilterOperator filterOperator);

private:
    void showFieldMenu();
    void showOperatorMenu();
    // The value field and the delete button are named for the row's field and operator.
    void updateAccessibleNames();

    FilterBuilderCloseButton *m_deleteButton;
    FilterBuilderTokenView *m_conjunctionView;
    FilterBuilderMenuControl *m_fieldButton;
    FilterBuilderMenuControl *m_operatorButton;
    FilterBuilderTextField *m_valueField;
    QList<DatabaseSchemaInfo> m_columns;
    FilterOperator m_selectedOperator = FilterOperator::equals;
    QString m_selectedField;
};
