// Cell values as the arguments of Convex functions.
#include "drivers/convex/ConvexValue.h"

#include <cmath>

namespace ConvexValues {

// Arrays and objects recurse through this function, so a nested value is converted exactly like a
// top-level one: an ObjectID inside a list becomes text, and a large integer inside an object
// stays 64-bit.
convex::ConvexEncodable argumentValue(const DatabaseValue &value)
{
    using Kind = DatabaseValue::Kind;
    switch (value.kind()) {
    case Kind::Bool: return convex::ConvexEncodable(value.toBool());
    case Kind::Int: {
        const qint64 number = value.toInteger();
        // Ordinary integers travel as Convex numbers; large ones keep their exact 64-bit form.
        if (number > -2147483648LL && number < 2147483648LL)
            return convex::ConvexEncodable(double(number));
        // Both bounds are exclusive: 2147483647 goes out as a number, while 2147483648 and
        // -2147483648 arrive here.
        return convex::ConvexEncodable(static_cast<long long>(number));
    }
    // A value already marked Int64 skips the range test, so even 5 is sent in the 64-bit form.
    case Kind::Int64: return convex::ConvexEncodable(static_cast<long long>(value.toInteger()));
    case Kind::Double: return convex::ConvexEncodable(value.toDouble());
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return convex::ConvexEncodable(value.text().toStdString());
    case Kind::Date:
        // Moving to UTC first makes one instant give one text, ending in Z, whatever zone the
        // value held.
        return convex::ConvexEncodable(value.toDateTime().toUTC().toString(Qt::ISODate).toStdString());
    case Kind::Data: return convex::ConvexEncodable(value.toData().toBase64().toStdString());
    case Kind::Uuid: return convex::ConvexEncodable(DatabaseValue::uuidText(value.toUuid()).toStdString());
    case Kind::Array: {
        convex::ConvexEncodable::List list;
        for (const DatabaseValue &element : value.toArray())
            list.push_back(argumentValue(element));
        return convex::ConvexEncodable(std::move(list));
    }
    case Kind::Object: {
        convex::ConvexEncodable::Map map;
        const DatabaseValueObject &members = value.toObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            map.emplace(it.key().toStdString(), argumentValue(it.value()));
        return convex::ConvexEncodable(std::move(map));
    }
    case Kind::Null: return convex::ConvexEncodable();
    }
    return convex::ConvexEncodable();
}

} // namespace ConvexValues
