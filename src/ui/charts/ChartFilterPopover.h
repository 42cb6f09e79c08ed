#pragma once

#include "model/SchemaTypes.h"
#include "model/notebook/ChartFilterCondition.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class FilterTextField;
class QMenu;
class StyledButton;

// The form that adds one filter to a chart or changes one: a field, an operator, a value and
// "Apply". It hands the finished condition to onApply and neither stores it nor closes itself:
// that is its presenter's work.
class ChartFilterPopoverController : public QWidget {
    Q_OBJECT
public:
    static constexpr int formWidth = 260;

    ChartFilterPopoverController(QList<DatabaseSchemaInfo> columns, std::optional<ChartFilterCondition> existingFilter,
                                 std::function<void(const ChartFilterCondition &)> onApply, QWidget *parent = nullptr);

    QString selectedField() const { return m_selectedField; }
    void setSelectedField(const QString &field);
    ChartFilterOperator selectedOperator() const { return m_selectedOperator; }
    void setSelectedOperator(ChartFilterOperator filterOperator);
    bool canApply() const;
    // Builds the condition and reports it; nothing while the form is incomplete.
    void apply();

    StyledButton *fieldButton() const { return m_fieldButton; }
    StyledButton *operatorButton() const { return m_operatorButton; }
    FilterTextField *valueField() const { return m_valueField; }
    StyledButton *applyButton() const { return m_applyButton; }
    // The menus the two pull-down buttons open.
    void fillFieldMenu(QMenu &menu);
    void fillOperatorMenu(QMenu &menu);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QList<DatabaseSchemaInfo> m_columns;
    std::optional<ChartFilterCondition> m_existingFilter;
    std::function<void(const ChartFilterCondition &)> m_onApply;
    QString m_selectedField;
    ChartFilterOperator m_selectedOperator;
    StyledButton *m_fieldButton;
    StyledButton *m_operatorButton;
    FilterTextField *m_valueField;
    StyledButton *m_applyButton;
};
