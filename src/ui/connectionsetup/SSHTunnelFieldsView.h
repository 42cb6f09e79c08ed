#pragma once

#include <QWidget>

class CreateConnectionFormModel;
class QCheckBox;
class QComboBox;
class QPushButton;

// The form's "SSH" section: the tunnel switch and, while it is on, host, port, user, method and
// the secret or key the method needs. Hiding a row never clears what was typed.
class SSHTunnelFieldsView : public QWidget {
    Q_OBJECT
public:
    explicit SSHTunnelFieldsView(CreateConnectionFormModel *model, QWidget *parent = nullptr);

    QCheckBox *enabledToggle() const { return m_enabled; }
    QComboBox *authMethodChoice() const { return m_authMethod; }
    QPushButton *chooseKeyButton() const { return m_chooseKey; }
    // The rows shown now, by their labels.
    QStringList visibleRowLabels() const;

private:
    void sync();

    CreateConnectionFormModel *m_model;
    QCheckBox *m_enabled;
    QComboBox *m_authMethod;
    QPushButton *m_chooseKey;
    QList<std::pair<QString, QWidget *>> m_rows;
    class FormSection *m_section;
};
