/*
 * Converts the signed-in user to and from a JSON object and picks the name to show for them.
 * Writing and reading use the same keys, so a key changed in one must change in the other.
 */
#include "model/WorkOSUser.h"

#include "model/JsonCoding.h"

using namespace json_coding;

Json WorkOSUser::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(id);
    json["email"] = toStd(email);
    // Absent names and picture are left out rather than written as null, which the optional reads
    // in fromJson accept.
    if (firstName)
        json["first_name"] = toStd(*firstName);
    if (lastName)
        json["last_name"] = toStd(*lastName);
    if (profilePictureURL)
        json["profile_picture_url"] = toStd(*profilePictureURL);
    json["email_verified"] = emailVerified;
    return json;
}

WorkOSUser WorkOSUser::fromJson(const Json &json)
{
    WorkOSUser user;
    user.id = decodeString(requireKey(json, QStringLiteral("id"), {}), {QStringLiteral("id")});
    user.email = decodeString(requireKey(json, QStringLiteral("email"), {}), {QStringLiteral("email")});
    user.firstName = decodeOptionalString(json, QStringLiteral("first_name"), {});
    user.lastName = decodeOptionalString(json, QStringLiteral("last_name"), {});
    user.profilePictureURL = decodeOptionalString(json, QStringLiteral("profile_picture_url"), {});
    user.emailVerified = decodeBool(requireKey(json, QStringLiteral("email_verified"), {}),
                                    {QStringLiteral("email_verified")});
    return user;
}

QString WorkOSUser::displayName() const
{
    QStringList names;
    if (firstName)
        names.append(*firstName);
    if (lastName)
        names.append(*lastName);
    const QString joined = names.join(QLatin1Char(' '));
    // Blank names fall back to the email. Trimming serves only this test: "Ada" with no last name
    // gives "Ada", while a first name of " " gives the email.
    return joined.trimmed().isEmpty() ? email : joined;
}
