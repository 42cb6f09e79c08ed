#pragma once

#include <QComboBox>

#include <functional>

// The Convex component picker: a pop-up of the deployment's components showing the current one,
// bordered only under the pointer, with its own chevron and a width that follows the name.
// Filling it from the header never sends a choice.
class CustomComponentPicker : public QComboBox {
    Q_OBJECT
public:
    explicit CustomComponentPicker(QWidget *parent = nullptr);

    // Refills the items and selects the bound name ("app" added and shown when it is missing).
    void fill(const QStringList &items, const QString &selectedItem);
    std::function<void(const QString &)> onSelectionChange;
    // The larger of the name's width + 36 and 60.
    int requiredWidth(const QString &selectedItem) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

// What the header shows for a Convex connection in place of the database and schema pickers.
class ConvexHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit ConvexHeaderView(QWidget *parent = nullptr);

    void setAvailableSchemas(const QStringList &schemas);
    void setSelectedSchema(const QString &schema);
    QString selectedSchema() const { return m_selectedSchema; }
    std::function<void(const QString &)> onSchemaChange;
    CustomComponentPicker *picker() const { return m_picker; }

private:
    CustomComponentPicker *m_picker;
    QStringList m_availableSchemas;
    QString m_selectedSchema;
};
