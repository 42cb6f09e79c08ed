#pragma once

#include <string>
#include <vector>

// The libraries this program was linked against (its DT_NEEDED entries).
std::vector<std::string> linkedLibraries();
// Whether a library whose file name starts with the prefix is mapped into the process now.
bool isMapped(const std::string &prefix);
