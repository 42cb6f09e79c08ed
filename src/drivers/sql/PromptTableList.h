#pragma once

#include <QString>

class DatabaseDriver;

// The "- name (type)" lines of the driver's tables for the quick-action prompt; a listing that
// fails gives the prompt's fixed fallback text instead.
QString promptTableList(DatabaseDriver &driver);
