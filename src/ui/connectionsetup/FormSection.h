#pragma once

#include <QWidget>

class QFormLayout;
class QLabel;
class QHBoxLayout;

// One group of a grouped form: a header line above a rounded box of labelled rows.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString &title, QWidget *parent = nullptr);

    QFormLayout *rows() const { return m_rows; }
    // The header line: the title, then room for trailing items.
    QHBoxLayout *header() const { return m_header; }
    void addRow(const QString &label, QWidget *field);
    void addRow(QWidget *wholeRow);

private:
    QHBoxLayout *m_header;
    QFormLayout *m_rows;
};
