#include "ui/settings/KeymapShortcuts.h"

const QList<KeymapShortcutSection> &keymapShortcutSections()
{
    static const QList<KeymapShortcutSection> sections = {
        {QStringLiteral("Query Execution"),
         {{QStringLiteral("Run Query"), QStringLiteral("Ctrl+Return")}, {QStringLiteral("Refresh"), QStringLiteral("Ctrl+R")}}},
        {QStringLiteral("Data Table"),
         {{QStringLiteral("Insert Row"), QStringLiteral("Ctrl+I")},
          {QStringLiteral("Delete Row"), QStringLiteral("Backspace")},
          {QStringLiteral("Edit / Quick Look"), QStringLiteral("Ctrl+Return")},
          {QStringLiteral("Save Changes"), QStringLiteral("Ctrl+S")},
          {QStringLiteral("Copy"), QStringLiteral("Ctrl+C")}}},
        {QStringLiteral("Navigation"),
         {{QStringLiteral("Switch Connection"), QStringLiteral("Ctrl+Shift+K")},
          {QStringLiteral("Switch Database"), QStringLiteral("Ctrl+K")},
          {QStringLiteral("Window 1-9"), QStringLiteral("Ctrl+Alt+1-9")},
          {QStringLiteral("Next Window"), QStringLiteral("Ctrl+`")},
          {QStringLiteral("Previous Window"), QStringLiteral("Ctrl+Shift+`")},
          {QStringLiteral("Find Tables"), QStringLiteral("Ctrl+P")},
          {QStringLiteral("New Connection"), QStringLiteral("Ctrl+Shift+N")},
          {QStringLiteral("Close Tab or Connection"), QStringLiteral("Ctrl+W")},
          {QStringLiteral("Previous Tab"), QStringLiteral("Ctrl+Shift+[ or Ctrl+Alt+\u2190")},
          {QStringLiteral("Next Tab"), QStringLiteral("Ctrl+Shift+] or Ctrl+Alt+\u2192")},
          {QStringLiteral("Previous Page"), QStringLiteral("Ctrl+\u2190")},
          {QStringLiteral("Next Page"), QStringLiteral("Ctrl+\u2192")}}},
        {QStringLiteral("View"),
         {{QStringLiteral("Toggle Sidebar"), QStringLiteral("Ctrl+[")},
          {QStringLiteral("Toggle Row Details"), QStringLiteral("Ctrl+]")},
          {QStringLiteral("Enter Full Screen"), QStringLiteral("Meta+Ctrl+F")}}},
        {QStringLiteral("AI"), {{QStringLiteral("AI Command in Query Editor"), QStringLiteral("Ctrl+L")}}},
    };
    return sections;
}
