#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <variant>

class UserDefaults;

// One entry of the navigation rail and the home lists: a connection or a notebook.
class SidebarItem {
public:
    struct ConnectionItem {
        QUuid id;
    };
    struct NotebookItem {
        QUuid id;
        QString title;
    };
    using Storage = std::variant<ConnectionItem, NotebookItem>;

    static SidebarItem connection(const QUuid &id) { return SidebarItem(ConnectionItem{id}); }
    static SidebarItem notebook(const QUuid &id, const QString &title) { return SidebarItem(NotebookItem{id, title}); }

    bool isConnection() const { return m_storage.index() == 0; }
    bool isNotebook() const { return m_storage.index() == 1; }
    QUuid uuid() const;
    // The notebook's title; empty for a connection.
    QString title() const;
    // "connection-" or "notebook-" followed by the upper-case UUID text.
    QString id() const;
    const Storage &storage() const { return m_storage; }

    // Same case and UUID; a notebook's title takes no part.
    friend bool operator==(const SidebarItem &a, const SidebarItem &b);
    friend bool operator!=(const SidebarItem &a, const SidebarItem &b) { return !(a == b); }

private:
    explicit SidebarItem(Storage storage) : m_storage(std::move(storage)) { }
    Storage m_storage;
};

size_t qHash(const SidebarItem &item, size_t seed = 0);

// The right side panel of one main window, remembered in "rightSidebarVisible" and
// "rightSidebarWidth". Every assignment writes the setting; signals fire only on change.
class AppViewModel : public QObject {
    Q_OBJECT
public:
    static inline const QString visibleKey = QStringLiteral("rightSidebarVisible");
    static inline const QString widthKey = QStringLiteral("rightSidebarWidth");
    static constexpr double defaultWidth = 350.0;

    // defaults: nullptr for UserDefaults::standard().
    explicit AppViewModel(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    bool isRightSidebarVisible() const { return m_isRightSidebarVisible; }
    double rightSidebarWidth() const { return m_rightSidebarWidth; }
    void setRightSidebarVisible(bool visible);
    void setRightSidebarWidth(double width);

signals:
    void rightSidebarVisibleChanged(bool visible);
    void rightSidebarWidthChanged(double width);

private:
    UserDefaults *m_defaults;
    bool m_isRightSidebarVisible = false;
    double m_rightSidebarWidth = defaultWidth;
};

// One piece of an AI answer while it streams in.
class StreamingPart {
public:
    struct Thinking {
        QString text;
    };
    struct Text {
        QString text;
    };
    struct ToolCall {
        QString id;
        QString name;
        QString displayText;
        std::optional<QString> iconName;
        bool isComplete = false;
        qint64 round = 0;
    };
    using Storage = std::variant<Thinking, Text, ToolCall>;

    static StreamingPart thinking(const QString &text) { return StreamingPart(Thinking{text}); }
    static StreamingPart text(const QString &text) { return StreamingPart(Text{text}); }
    static StreamingPart toolCall(ToolCall call) { return StreamingPart(std::move(call)); }

    const Storage &storage() const { return m_storage; }
    const Thinking *asThinking() const { return std::get_if<Thinking>(&m_storage); }
    const Text *asText() const { return std::get_if<Text>(&m_storage); }
    const ToolCall *asToolCall() const { return std::get_if<ToolCall>(&m_storage); }

    friend bool operator==(const StreamingPart &a, const StreamingPart &b);
    friend bool operator!=(const StreamingPart &a, const StreamingPart &b) { return !(a == b); }

private:
    explicit StreamingPart(Storage storage) : m_storage(std::move(storage)) { }
    Storage m_storage;
};

// The signed-in user as the sign-in provider describes it.
struct WorkOSUser {
    QString id{};
    QString email{};
    std::optional<QString> firstName = std::nullopt;
    std::optional<QString> lastName = std::nullopt;
    std::optional<QString> profilePictureURL = std::nullopt;
    bool emailVerified = false;

    // Keys "id", "email", "first_name", "last_name", "profile_picture_url", "email_verified".
    nlohmann::ordered_json toJson() const;
    // Throws DecodingError.
    static WorkOSUser fromJson(const nlohmann::ordered_json &json);
    QString displayName() const;

    friend bool operator==(const WorkOSUser &a, const WorkOSUser &b) = default;
};

// The background of a hover-tracking view: white at 0.06 under a dark appearance, otherwise
// black at 0.04; none when the pointer is not over the view.
struct HoverHighlight {
    int red;
    int green;
    int blue;
    double opacity;

    // appearanceIsDark: the best match of the effective appearance, none when nothing matches.
    static std::optional<HoverHighlight> forHover(bool isHovered, std::optional<bool> appearanceIsDark);
};
