/*
 * Keeps an edit attached to its row when the result changes: editedRow takes a snapshot
 * beforehand, relocate looks for it in the new result, and tellRowGone informs the user.
 */
#include "ui/grid/DataGridPaging.h"

#include "ui/grid/CustomTableView.h"
#include "ui/kit/TooltipCoordinator.h"

DataGridPaging::EditedRow DataGridPaging::editedRow(const std::optional<QueryResult> &result, int row)
{
    EditedRow edited;
    if (result && row >= 0 && row < result->rowCount()) {
        edited.rawRow = result->rawRows().at(row).detached();
        edited.id = DatabaseRecordID::forRow(row, *result);
    }
    return edited;
}

std::optional<int> DataGridPaging::relocate(const std::optional<QueryResult> &result, const EditedRow &edited,
                                            int formerRow)
{
    if (!result || !edited.rawRow)
        return std::nullopt;
    const qint64 rows = result->rowCount();
    // Equal values at the old index settle it without an id, so a row that has none can still be
    // found, but only where it was.
    if (formerRow >= 0 && formerRow < rows && result->rawRows().at(formerRow) == *edited.rawRow)
        return formerRow;
    if (!edited.id)
        return std::nullopt;
    // The values are not compared here: a row that moved from index 2 to 5 is found at 5 even if
    // they changed.
    for (qint64 row = 0; row < rows; ++row)
        if (DatabaseRecordID::forRow(row, *result) == edited.id)
            return int(row);
    return std::nullopt;
}

void DataGridPaging::tellRowGone(CustomTableView *view)
{
    if (TooltipCoordinator *tooltips = TooltipCoordinator::of(view))
        tooltips->showTooltip(QObject::tr("The edited row is no longer on this page; the edit was not recorded."),
                              QPoint(view->viewport()->width() / 2, 0), view->viewport());
}
