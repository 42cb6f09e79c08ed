#pragma once

#include <optional>
#include <string>

// libmariadb is opened the first time a MySQL or MariaDB connection (or any mysql_ function)
// needs it, not at the program's start. The message of the loader when it cannot be opened.
std::optional<std::string> loadMariaDBClientLibrary();
