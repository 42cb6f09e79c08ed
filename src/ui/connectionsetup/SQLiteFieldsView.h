#pragma once

#include <QWidget>

class CreateConnectionFormModel;
class QLabel;
class QPushButton;

// The SQLite database file of the form: the chosen file's path and "Choose...", which writes the
// file's stored reference into the form's URI.
class SQLiteFieldsView : public QWidget {
    Q_OBJECT
public:
    explicit SQLiteFieldsView(CreateConnectionFormModel *model, QWidget *parent = nullptr);

    QLabel *pathLabel() const { return m_path; }
    QPushButton *chooseButton() const { return m_choose; }
    // What "Choose..." writes for a picked file.
    static QString storedReference(const QString &path);

private:
    QLabel *m_path;
    QPushButton *m_choose;
};
