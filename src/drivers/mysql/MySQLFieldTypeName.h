#pragma once

#include <QString>

struct st_mysql_field;

namespace mysql {

// The type of a result's field as the server names a column of that type: INT, BIGINT UNSIGNED,
// BIT, VARCHAR, VARBINARY, MEDIUMTEXT, LONGBLOB, POINT, JSON, INET6... From the field's metadata,
// the extended metadata MariaDB sends included.
QString fieldTypeName(const st_mysql_field &field);

} // namespace mysql
