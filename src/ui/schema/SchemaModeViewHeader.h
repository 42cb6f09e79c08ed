#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class NotificationCenter;
class QLabel;
class QLineEdit;
class IconButton;
class SchemaModificationTracker;
class StyledButton;

// The row above schema mode's grids: the table's name, which a click turns into a field that
// records a pending rename in the tab's tracker, and the search field both grids filter by.
class SchemaModeViewHeader : public QWidget {
    Q_OBJECT
public:
    SchemaModeViewHeader(const QString &tableName, SchemaModificationTracker *tracker,
                         NotificationCenter &notifications, QWidget *parent = nullptr);

    // The name as loaded, never the pending new one.
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &tableName);
    // The pending new name, else the loaded one.
    QString shownTableName() const;
    QString searchText() const;
    void setSearchText(const QString &text);

    bool isEditingTableName() const { return m_isEditingTableName; }
    QString editedTableName() const;
    void startEditingTableName();
    void commitTableRename();
    void cancelTableNameEditing();
    QColor tableNameBackground() const;

    QLabel *nameLabel() const { return m_nameLabel; }
    QLineEdit *nameField() const { return m_nameField; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }
    QLineEdit *searchField() const { return m_searchField; }
    IconButton *clearSearchButton() const { return m_clearSearch; }

signals:
    void searchTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void applyAppearance();
    void fitNameField();

    QString m_tableName;
    QPointer<SchemaModificationTracker> m_tracker;
    bool m_isEditingTableName = false;
    QWidget *m_nameBox = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameField = nullptr;
    StyledButton *m_save = nullptr;
    StyledButton *m_cancel = nullptr;
    QWidget *m_searchBox = nullptr;
    QLabel *m_magnifier = nullptr;
    QLineEdit *m_searchField = nullptr;
    IconButton *m_clearSearch = nullptr;
};
