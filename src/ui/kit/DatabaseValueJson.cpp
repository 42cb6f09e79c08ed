#include "ui/kit/DatabaseValueJson.h"

nlohmann::ordered_json databaseValueJson(const DatabaseValue &value)
{
    switch (value.kind()) {
    case DatabaseValue::Kind::Null: return nullptr;
    case DatabaseValue::Kind::Bool: return value.toBool();
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return value.toInteger();
    case DatabaseValue::Kind::Double: return value.toDouble();
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID: return value.text().toStdString();
    case DatabaseValue::Kind::Date:
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    case DatabaseValue::Kind::Data: return QString::fromLatin1(value.toData().toBase64()).toStdString();
    case DatabaseValue::Kind::Uuid: return DatabaseValue::uuidText(value.toUuid()).toStdString();
    case DatabaseValue::Kind::Array: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const DatabaseValue &item : value.toArray())
            array.push_back(databaseValueJson(item));
        return array;
    }
    case DatabaseValue::Kind::Object: {
        // The members are kept sorted and unique, so the keys come out in order and are appended
        // as they are: looking each up first would cost a scan of the members so far.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        auto &members = object.get_ref<nlohmann::ordered_json::object_t &>();
        members.reserve(std::size_t(value.toObject().size()));
        for (auto it = value.toObject().cbegin(); it != value.toObject().cend(); ++it)
            members.emplace_back(it.key().toStdString(), databaseValueJson(it.value()));
        return object;
    }
    }
    return nullptr;
}
