#pragma once

#include "platform/RawValueEnum.h"

#include <QString>

#include <optional>

class UserDefaults;

// The two release channels and their feeds on the update host.
enum class UpdateChannel { stable, prerelease };

template <>
struct EnumRawValues<UpdateChannel> {
    static constexpr std::array table{std::pair{UpdateChannel::stable, std::string_view{"stable"}},
                                      std::pair{UpdateChannel::prerelease, std::string_view{"prerelease"}}};
};

namespace update_channel {

inline const QString storedKey = QStringLiteral("updateChannel");

QString title(UpdateChannel channel);
QString description(UpdateChannel channel);
// "/appcast.xml" or "/appcast-prerelease.xml".
QString feedPath(UpdateChannel channel);

// A build marked pre-release, or a version naming beta, alpha, rc, pre or dev anywhere.
bool isPrereleaseVersion(const QString &version, bool isPrereleaseBuild);
UpdateChannel defaultChannel(const QString &version, bool isPrereleaseBuild);
// The stored channel when it names one, else the default.
UpdateChannel chosenChannel(const UserDefaults &defaults, const QString &version, bool isPrereleaseBuild);

// Orders versions such as "1.10.2", "1.2" and "1.2.0-beta.3": numbers compare as numbers, missing
// parts count as 0, and a pre-release comes before the release it leads to. <0, 0 or >0.
int compareVersions(const QString &a, const QString &b);

} // namespace update_channel
