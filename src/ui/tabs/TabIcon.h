#pragma once

#include "model/DatabaseType.h"

#include <QString>

class DatabaseTab;

// The system symbol of a document tab: by kind, then view mode; only MongoDB content differs by engine.
QString tabIconName(const DatabaseTab &tab, DatabaseType databaseType);
