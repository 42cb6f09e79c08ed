#pragma once

#include <optional>
#include <string>

// libmongoc starts OpenSSL and SASL as it is loaded, a large part of the program's start; it is
// opened the first time a MongoDB connection (or any mongoc_ function) needs it. The message of
// the loader when it cannot be opened.
std::optional<std::string> loadMongoClientLibrary();
