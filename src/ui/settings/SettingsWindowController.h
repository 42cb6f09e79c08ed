#pragma once

#include "ui/settings/SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AccountSettingsView;
class GeneralSettingsView;
class QListWidget;
class QStackedWidget;
class QUrl;
class IconButton;
struct ApplicationEnvironment;
struct InterfaceEnvironment;

// The one settings window of an application: Back and Forward over the panes visited, a fixed
// pane list and the selected pane. Closing keeps the window (and its frame, saved under
// "SettingsWindowFrame") and starts the next opening on General with a fresh history.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    using UpdateCheck = std::function<void(QWidget *window)>;
    using URLOpener = std::function<void(const QUrl &url)>;

    // Both environments outlive the controller; the window is built on first use.
    SettingsWindowController(const InterfaceEnvironment &interface, const ApplicationEnvironment &application,
                             UpdateCheck checkForUpdates, URLOpener openURL);
    ~SettingsWindowController() override;

    QWidget *window();
    void showWindow();
    // Opens the window on the pane; source is reported when the pane is Account.
    void showPane(SettingsPane pane, const std::optional<QString> &source = std::nullopt);

    SettingsPane selectedPane() const { return m_selectedPane; }
    const SettingsNavigationHistory &navigationHistory() const { return m_history; }
    void goBack();
    void goForward();

    // The parts tests and journeys drive.
    QListWidget *paneList();
    IconButton *backButton();
    IconButton *forwardButton();
    QStackedWidget *detail();
    GeneralSettingsView *generalPane();
    AccountSettingsView *accountPane();

    static inline const QString frameKey = QStringLiteral("SettingsWindowFrame");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeWindow();
    void select(SettingsPane pane, bool isUserSelection);
    void handlePaneChange(SettingsPane pane, bool isUserSelection);
    void trackAccountPaneViewed(bool isUserSelection);
    void updateNavigationButtons();
    void paintIcons();
    void saveFrame();

    const InterfaceEnvironment &m_interface;
    const ApplicationEnvironment &m_application;
    UpdateCheck m_checkForUpdates;
    URLOpener m_openURL;
    QPointer<QWidget> m_window;
    QListWidget *m_list = nullptr;
    QStackedWidget *m_detail = nullptr;
    IconButton *m_back = nullptr;
    IconButton *m_forward = nullptr;
    GeneralSettingsView *m_general = nullptr;
    AccountSettingsView *m_account = nullptr;
    SettingsPane m_selectedPane = SettingsPane::general;
    SettingsNavigationHistory m_history;
    std::optional<QString> m_pendingAccountPaneSource;
    bool m_selecting = false;
};
