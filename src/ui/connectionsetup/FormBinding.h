#pragma once

#include "ui/connectionsetup/CreateConnectionFormModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// Two-way bindings between the form's widgets and its model: an edit writes the model at once,
// and a value written elsewhere (import, reset, load) shows at once.
namespace FormBinding {

inline void bindText(QLineEdit *field, CreateConnectionFormModel *model, QString CreateConnectionFormState::*member)
{
    field->setText(model->state().*member);
    QObject::connect(field, &QLineEdit::textChanged, model,
                     [model, member](const QString &text) { model->set(member, text); });
    QObject::connect(model, &CreateConnectionFormModel::changed, field, [field, model, member] {
        if (field->text() != model->state().*member)
            field->setText(model->state().*member);
    });
}

inline void bindCheck(QCheckBox *box, CreateConnectionFormModel *model, bool CreateConnectionFormState::*member)
{
    box->setChecked(model->state().*member);
    QObject::connect(box, &QCheckBox::toggled, model, [model, member](bool on) { model->set(member, on); });
    QObject::connect(model, &CreateConnectionFormModel::changed, box, [box, model, member] {
        if (box->isChecked() != model->state().*member)
            box->setChecked(model->state().*member);
    });
}

// A choice whose items carry their values as item data.
template <typename T>
void bindChoice(QComboBox *choice, CreateConnectionFormModel *model, T CreateConnectionFormState::*member)
{
    const auto sync = [choice, model, member] {
        for (int index = 0; index < choice->count(); ++index)
            if (choice->itemData(index).template value<T>() == model->state().*member && choice->currentIndex() != index)
                choice->setCurrentIndex(index);
    };
    sync();
    QObject::connect(choice, &QComboBox::activated, model, [choice, model, member](int index) {
        model->set(member, choice->itemData(index).template value<T>());
    });
    QObject::connect(model, &CreateConnectionFormModel::changed, choice, sync);
}

} // namespace FormBinding
