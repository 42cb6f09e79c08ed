/*
 * Returns a function that creates a TableDataController without passing a parent, so its caller
 * must see to the lifetime.
 */
#include "services/tabledata/TableDataControllerFactory.h"

#include "services/tabledata/TableDataController.h"

ApplicationEnvironment::TableDataControllerFactory tableDataControllerFactory()
{
    return [](ConnectionInstance *instance, DatabaseTab *tab) -> TableDataControllerHandle * {
        return new TableDataController(instance, tab);
    };
}
