#include "model/ColumnMap.h"

#include <QSet>

namespace column_map_detail {

bool keysAreUnique(const QStringList &keys)
{
    // Rows of one result share one key list; holding a copy keeps its storage (and so the
    // address compared below) from being reused by another list.
    struct LastAnswer {
        QStringList keys;
        bool unique = true;
    };
    thread_local LastAnswer last;
    if (keys.constData() == last.keys.constData() && keys.size() == last.keys.size())
        return last.unique;
    const QSet<QString> distinct(keys.cbegin(), keys.cend());
    last.keys = keys;
    last.unique = distinct.size() == keys.size();
    return last.unique;
}

} // namespace column_map_detail
