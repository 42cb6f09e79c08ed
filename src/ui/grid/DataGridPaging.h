#pragma once

#include "model/QueryResult.h"

#include <optional>

class CustomTableView;

// What a new page (or a reload) does to an edit under way: the row being edited is remembered by
// its loaded values and record id, found again on the new page, or reported gone, so an edit
// never lands on another row.
class DataGridPaging {
public:
    struct EditedRow {
        std::optional<QueryRawRowMap> rawRow;
        std::optional<DatabaseRecordID> id;
    };

    // The row as the result holds it now; nothing for a row outside the result.
    static EditedRow editedRow(const std::optional<QueryResult> &result, int row);
    // Where the edited row is in the result: at its former index when unchanged there, else by its
    // record id; none when it is gone.
    static std::optional<int> relocate(const std::optional<QueryResult> &result, const EditedRow &edited,
                                       int formerRow);
    // Tells the user over the grid that the edit was not recorded.
    static void tellRowGone(CustomTableView *view);
};
