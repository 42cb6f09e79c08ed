#pragma once

#include <qcoro/qcorotask.h>

class TableDataController;

// Writes a table tab's pending edits. Row edits go one row at a time in page order and stop at
// the first failure; schema edits go as one change set. What was written leaves the trackers
// either way, so a later save does not write it again, and the tab then reads its page (after
// schema edits its schema and indexes too) again. Written rows stay pending, and the row save
// runs, until that page shows, so a saved value never goes back to its old one on screen.
class TableSave {
public:
    explicit TableSave(TableDataController &data) : m_data(data) {}

    QCoro::Task<> saveRows();
    QCoro::Task<> saveSchema();

private:
    TableDataController &m_data;
    // Our own guard: the floating bar raises the processing flag before it calls the save.
    bool m_savingRows = false;
};
