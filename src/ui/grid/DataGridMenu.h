#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class DataGridController;
class QAction;
class QMenu;

// The data grid's context menu: Refresh, Add Row, Edit, Quick Look, Delete, Copy and Copy Rows As
// (plain text, JSON, HTML, Markdown table, CSV, CSV with header, INSERT statement). The keys beside
// the items are handled by the table view itself; the items follow the clicked cell and the
// selection each time the menu opens.
class DataGridMenu : public QObject {
    Q_OBJECT
public:
    explicit DataGridMenu(DataGridController &grid);
    ~DataGridMenu() override;

    // Made again over the grid's table view (its columns changed) and handed to the view.
    void rebuild();
    QMenu *menu() const { return m_menu; }
    void updateItems();

    void editItem();
    void quickLookItem();
    void deleteItem();
    void copyRowsAsPlainText();
    void copyRowsAsJSON();
    void copyRowsAsHTML();
    void copyRowsAsMarkdown();
    void copyRowsAsCSV();
    void copyRowsAsCSVWithHeader();
    void copyRowsAsInsertStatement();

private:
    // The selected rows that hold loaded data (not padding).
    QList<int> rowsForCopy() const;
    // What a copy built: its text, or why there is none.
    struct CopiedText {
        std::optional<QString> text;
        QString unread;
    };
    // Puts the text build makes of the copy selection on the clipboard, once built.
    template <typename Build>
    void copySelection(Build build);
    void finishCopy(const CopiedText &copied);

    DataGridController &m_grid;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_editMenuItem, m_deleteMenuItem, m_addRowMenuItem, m_refreshMenuItem, m_quickLookMenuItem,
        m_copyMenuItem, m_copyRowsAsMenuItem;
    // The copy whose text goes on the clipboard; an earlier one still being built is dropped.
    quint64 m_copyAttempt = 0;
    QTimer m_busyCursorDelay;
    bool m_showsBusyCursor = false;
};
