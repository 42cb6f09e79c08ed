#pragma once

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class SingleValueBlockViewModel;
class Spinner;

// The figure of a single-value block: a spinner while it is computed, the error when that failed,
// else the value large with its caption under it. It follows its view model while shown and
// catches up at once when shown again. An editable caption stores every keystroke in the block.
class SingleValueDisplayView : public QWidget {
    Q_OBJECT
public:
    SingleValueDisplayView(SingleValueBlockViewModel *viewModel, std::optional<QString> fallbackLabel,
                           bool isLabelEditable, QWidget *parent = nullptr);
    ~SingleValueDisplayView() override;

    void setFallbackLabel(std::optional<QString> label) { m_fallbackLabel = std::move(label); }
    void applyState();
    void refreshLabel();

    bool isSpinnerShown() const;
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *valueLabel() const { return m_valueLabel; }
    QLineEdit *labelField() const { return m_labelField; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scheduleApply();
    void applyColours();

    QPointer<SingleValueBlockViewModel> m_viewModel;
    std::optional<QString> m_fallbackLabel;
    QWidget *m_spinnerView;
    Spinner *m_spinner;
    QLabel *m_errorLabel;
    QLabel *m_valueLabel;
    QLineEdit *m_labelField;
    CoalescedCall m_apply{[this] { applyState(); }};
};
