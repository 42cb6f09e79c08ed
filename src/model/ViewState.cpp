/*
 * Implements several small types behind the views: sidebar entries, streamed answer parts, a
 * signed-in user, a hover tint and the right sidebar's state. The sidebar state is loaded from
 * UserDefaults on construction, and its setters write each value back before signalling a change.
 * The user converts to and from JSON, and the other types are plain values with no stored
 * settings.
 */
#include "model/ViewState.h"

#include "model/JsonCoding.h"
#include "model/TextEquality.h"
#include "platform/UserDefaults.h"

#include <QHashFunctions>

using namespace json_coding;

QUuid SidebarItem::uuid() const
{
    return std::visit([](const auto &item) { return item.id; }, m_storage);
}

QString SidebarItem::title() const
{
    const auto *notebook = std::get_if<NotebookItem>(&m_storage);
    return notebook ? notebook->title : QString();
}

QString SidebarItem::id() const
{
    // The prefix keeps a connection and a notebook apart even if they share a UUID.
    const QString prefix = isConnection() ? QStringLiteral("connection-") : QStringLiteral("notebook-");
    return prefix + uuid().toString(QUuid::WithoutBraces).toUpper();
}

bool operator==(const SidebarItem &a, const SidebarItem &b)
{
    return a.m_storage.index() == b.m_storage.index() && a.uuid() == b.uuid();
}

size_t qHash(const SidebarItem &item, size_t seed)
{
    // Mixes in the kind and the UUID but not the title, matching operator==; hashing the title
    // would give equal items different hashes.
    return hashCombine(hashCombine(seed, item.isConnection() ? 0 : 1), qHash(item.uuid()));
}

// A null defaults selects the standard store. The store is kept for the setters, so one passed in
// must live as long as they may be called.
AppViewModel::AppViewModel(UserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    m_isRightSidebarVisible = m_defaults->boolValue(visibleKey, false);
    const double width = m_defaults->doubleValue(widthKey, 0.0);
    // A missing width reads as 0.0 and, like a stored value of 0 or less, gives the default.
    m_rightSidebarWidth = width > 0 ? width : defaultWidth;
}

void AppViewModel::setRightSidebarVisible(bool visible)
{
    // Stored before the early return, so a value equal to the current default is recorded too;
    // only a real change emits the signal. setRightSidebarWidth keeps the same order.
    m_defaults->set(visibleKey, visible);
    if (visible == m_isRightSidebarVisible)
        return;
    // Updated before the signal, so that a slot reading the state sees the new value.
    m_isRightSidebarVisible = visible;
    emit rightSidebarVisibleChanged(visible);
}

void AppViewModel::setRightSidebarWidth(double width)
{
    m_defaults->set(widthKey, width);
    if (width == m_rightSidebarWidth)
        return;
    m_rightSidebarWidth = width;
    emit rightSidebarWidthChanged(width);
}

bool operator==(const StreamingPart &a, const StreamingPart &b)
{
    if (a.m_storage.index() != b.m_storage.index())
        return false;
    if (const auto *left = a.asThinking())
        return canonicallyEqual(left->text, b.asThinking()->text);
    if (const auto *left = a.asText())
        return canonicallyEqual(left->text, b.asText()->text);
    // The kinds match and the first two are ruled out, so both pointers are non-null.
    const auto *left = a.asToolCall();
    const auto *right = b.asToolCall();
    return canonicallyEqual(left->id, right->id) && canonicallyEqual(left->name, right->name)
        && canonicallyEqual(left->displayText, right->displayText) && canonicallyEqual(left->iconName, right->iconName)
        && left->isComplete == right->isComplete && left->round == right->round;
}

Json WorkOSUser::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(id);
    json["email"] = toStd(email);
    // Absent optional fields leave out their key instead of writing null.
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
    // The id, email and email_verified keys are required; the names and picture go through the
    // optional decoder.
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
    // Trimming serves only the test: a first name of " " with no last name falls back to the
    // email, while other names are returned as joined.
    return joined.trimmed().isEmpty() ? email : joined;
}

std::optional<HoverHighlight> HoverHighlight::forHover(bool isHovered, std::optional<bool> appearanceIsDark)
{
    if (!isHovered)
        return std::nullopt;
    // An unknown appearance counts as light.
    if (appearanceIsDark.value_or(false))
        return HoverHighlight{255, 255, 255, 0.06};
    return HoverHighlight{0, 0, 0, 0.04};
}
