#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One group of a settings pane: an optional header over a rounded box of rows, painted with the
// current appearance's colours at every paint so it follows an appearance change at once.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &title = {}, QWidget *parent = nullptr);
    // Rows are separated by a hairline.
    void addRow(QWidget *row);
    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect boxRect() const;

    QLabel *m_title = nullptr;
    QWidget *m_box;
    QVBoxLayout *m_rows;
};
