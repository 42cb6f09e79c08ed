#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QUrl;
class StyledButton;
struct InterfaceEnvironment;

// The About pane: the name, the version with its build, "Check for Updates", the maker's links
// (those the build set) and the legal notice with the current year.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    AboutSettingsView(std::function<void(QWidget *window)> checkForUpdates, std::function<void(const QUrl &)> openURL,
                      QWidget *parent = nullptr);

    static QString versionText();
    // Two lines; the first ends its year range with the given year.
    static QString legalNotice(int currentYear);

    StyledButton *checkForUpdatesButton() const { return m_check; }
    QLabel *versionLabel() const { return m_version; }

private:
    StyledButton *m_check;
    QLabel *m_version;
};

// The small About window: a translucent painted card with the name, version and notice, moved by
// dragging it anywhere; a new one each time, closed with its button or Escape.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    explicit AboutWindowController(const InterfaceEnvironment &interface);
    ~AboutWindowController() override;
    QWidget *window() const { return m_window; }

private:
    QWidget *m_window;
};
