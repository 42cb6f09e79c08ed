#pragma once

#include <QObject>
#include <QString>

// The version texts of the About views: the application's version, "Unknown" when none is set.
// The platform keeps one version per application, so the build number reads the same text.
QString appVersionString();
QString appBuildNumber();

// Whether "Check for Updates" can start a check now, for views that show the command.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates WRITE setCanCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    using QObject::QObject;
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool canCheck);

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    bool m_canCheckForUpdates = false;
};
