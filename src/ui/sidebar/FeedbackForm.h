#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class SidebarViewModel;
class UserDefaults;

// The help and feedback card: three cards open the issue tracker's new-issue page with a template
// by kind, the fourth the maker's social profile. The addresses are settings, empty by default;
// an empty or unreadable address opens nothing.
class FeedbackForm : public QWidget {
    Q_OBJECT
public:
    static inline const QString issueTrackerRepositoryURLKey = QStringLiteral("issueTrackerRepositoryURL");
    static inline const QString socialProfileURLKey = QStringLiteral("socialProfileURL");

    FeedbackForm(SidebarViewModel *viewModel, UserDefaults *defaults, QWidget *parent = nullptr);

    // Hands an address to the desktop's browser; tests look at what it was given.
    std::function<void(const QUrl &)> openURL;

    // kind: "bug", "feature" or "general".
    void openIssuePage(const QString &kind);
    void openSocialProfile();
    // The new-issue address for the kind, or an empty one without a repository address.
    QUrl issuePageURL(const QString &kind) const;

private:
    void open(const QUrl &url);

    SidebarViewModel *m_viewModel;
    UserDefaults *m_defaults;
};
