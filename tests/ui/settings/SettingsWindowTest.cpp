#include "ui/settings/SettingsWindowController.h"

#include "services/CrashReporter.h"
#include "services/account/WorkOSAuthService.h"
#include "support/RenderFolder.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/StyledButton.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/AccountSettingsView.h"
#include "ui/settings/AppearanceOptionView.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/KeymapShortcuts.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void mouseClick(QWidget *target, QPoint at = {})
{
    if (at.isNull())
        at = target->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void keyClick(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &release);
}

class SettingsWindowTest : public testing::Test {
protected:
    SettingsWindowTest()
    {
        interface.appearance = &appearance;
        app.environment.crashReporter = &crashReporter;
        app.environment.signIn = &signIn;
        app.analytics.setUserDefaults(app.defaults.get());
    }

    // What the user does: click a pane in the list.
    void click(SettingsPane pane)
    {
        QListWidget *list = controller.paneList();
        const QRect rect = list->visualItemRect(list->item(int(pane)));
        mouseClick(list->viewport(), rect.center());
    }

    QList<QVariantMap> accountViews() const
    {
        QList<QVariantMap> views;
        for (const auto &event : app.analytics.events())
            if (event.name == QLatin1String("account_settings_viewed"))
                views.append(event.properties);
        return views;
    }

    TestApplicationEnvironment app;
    AppearanceService appearance{AppearanceService::Scope::application, app.notifications};
    InterfaceEnvironment interface;
    CrashReporter crashReporter;
    NotificationCenter notifications;
    WorkOSAuthService signIn{*app.defaults, app.keychain, app.analytics, {}, notifications};
    int updateChecks = 0;
    SettingsWindowController controller{interface, app.environment, [this](QWidget *) { ++updateChecks; }, {}};
};

using P = SettingsPane;

} // namespace

TEST_F(SettingsWindowTest, HistoryFollowsSelectionsBackAndForward)
{
    enum class Step { clickPane, back, forward, showPane };
    const struct {
        const char *what;
        QList<std::pair<Step, P>> steps;
        QList<P> history;
        qsizetype index;
        P shown;
    } cases[] = {
        {"first opening", {}, {P::general}, 0, P::general},
        {"Keymap then About", {{Step::clickPane, P::keymap}, {Step::clickPane, P::about}},
         {P::general, P::keymap, P::about}, 2, P::about},
        {"two Backs", {{Step::clickPane, P::keymap}, {Step::clickPane, P::about}, {Step::back, {}}, {Step::back, {}}},
         {P::general, P::keymap, P::about}, 0, P::general},
        {"a third Back does nothing",
         {{Step::clickPane, P::keymap}, {Step::back, {}}, {Step::back, {}}}, {P::general, P::keymap}, 0, P::general},
        {"Forward after Back", {{Step::clickPane, P::keymap}, {Step::back, {}}, {Step::forward, {}}},
         {P::general, P::keymap}, 1, P::keymap},
        {"a new selection drops the forward part",
         {{Step::clickPane, P::keymap}, {Step::clickPane, P::about}, {Step::back, {}}, {Step::back, {}},
          {Step::clickPane, P::account}},
         {P::general, P::account}, 1, P::account},
        {"the selected pane again adds nothing", {{Step::clickPane, P::keymap}, {Step::clickPane, P::keymap}},
         {P::general, P::keymap}, 1, P::keymap},
        {"opening on a pane adds nothing", {{Step::showPane, P::about}}, {P::general}, 0, P::about},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *window = controller.window();
        window->show();
        for (const auto &[step, pane] : c.steps) {
            switch (step) {
            case Step::clickPane:
                click(pane);
                break;
            case Step::back:
                mouseClick(controller.backButton());
                break;
            case Step::forward:
                mouseClick(controller.forwardButton());
                break;
            case Step::showPane:
                controller.showPane(pane);
                break;
            }
        }
        EXPECT_EQ(controller.navigationHistory().history(), c.history);
        EXPECT_EQ(controller.navigationHistory().currentIndex(), c.index);
        EXPECT_EQ(controller.selectedPane(), c.shown);
        EXPECT_EQ(window->windowTitle(), rawValue(c.shown));
        EXPECT_EQ(controller.paneList()->currentRow(), int(c.shown));
        EXPECT_EQ(controller.detail()->currentIndex(), int(c.shown));
        EXPECT_EQ(controller.backButton()->isEnabled(), c.index > 0);
        EXPECT_EQ(controller.forwardButton()->isEnabled(), c.index < c.history.size() - 1);
        // Closing starts the next opening on General with a fresh history.
        window->close();
        EXPECT_EQ(controller.navigationHistory().history(), QList<P>{P::general});
        EXPECT_EQ(controller.selectedPane(), P::general);
        EXPECT_FALSE(controller.backButton()->isEnabled());
        EXPECT_FALSE(controller.forwardButton()->isEnabled());
    }
}

TEST_F(SettingsWindowTest, AccountViewsAreReportedWithTheirSource)
{
    controller.window()->show();
    click(P::account);
    click(P::keymap);
    mouseClick(controller.backButton());
    controller.showPane(P::account, QStringLiteral("notebook_share"));
    controller.showPane(P::account);
    const QList<QVariantMap> views = accountViews();
    ASSERT_EQ(views.size(), 4);
    const char *sources[] = {"settings_sidebar", "programmatic", "notebook_share", "programmatic"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(views.at(i).value("source"), QString::fromLatin1(sources[i])) << i;
        EXPECT_EQ(views.at(i).value("is_authenticated"), false);
        EXPECT_FALSE(views.at(i).contains("journey_version"));
    }
}

TEST_F(SettingsWindowTest, FrameIsKeptAcrossWindows)
{
    QWidget *window = controller.window();
    EXPECT_EQ(window->size(), QSize(780, 570));
    EXPECT_EQ(window->minimumSize(), QSize(680, 536));
    window->show();
    window->resize(900, 640);
    window->close();
    EXPECT_FALSE(app.defaults->stringValue(SettingsWindowController::frameKey).isEmpty());
    SettingsWindowController next{interface, app.environment, {}, {}};
    EXPECT_EQ(next.window()->size(), QSize(900, 640));
    EXPECT_EQ(next.paneList()->width(), 180);
    for (int row = 0; row < next.paneList()->count(); ++row)
        EXPECT_EQ(next.paneList()->item(row)->text(), rawValue(SettingsPane(row)));
}

TEST_F(SettingsWindowTest, GeneralPaneStoresAndAppliesAtOnce)
{
    app.analytics.startSession();
    GeneralSettingsView *pane = controller.generalPane();
    controller.window()->show();
    // A fresh install: System chosen, every switch on.
    EXPECT_TRUE(pane->tile(AppearanceMode::system)->isSelected());
    for (const auto &toggle : GeneralSettingsView::toggles())
        EXPECT_TRUE(pane->toggle(toggle.key)->isChecked()) << toggle.key.toStdString();

    const struct {
        AppearanceMode tapped;
        qint64 stored;
        bool dark;
        const char *registered;
    } taps[] = {
        {AppearanceMode::dark, 2, true, "dark"},
        {AppearanceMode::dark, 2, true, "dark"},
        {AppearanceMode::light, 1, false, "light"},
        {AppearanceMode::system, 0, false, "system"},
    };
    for (const auto &t : taps) {
        mouseClick(pane->tile(t.tapped));
        EXPECT_EQ(app.defaults->integerValue("appearance", -1), t.stored);
        EXPECT_EQ(appearance.mode(), t.tapped);
        EXPECT_EQ(appearance.isDark(), t.dark);
        EXPECT_EQ(app.analytics.sessionProperties().value("appearance"), QString::fromLatin1(t.registered));
        for (AppearanceMode mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark})
            EXPECT_EQ(pane->tile(mode)->isSelected(), mode == t.tapped);
    }
    // A stored value outside 0..2 selects no tile.
    app.defaults->set(QStringLiteral("appearance"), 7);
    for (AppearanceMode mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark})
        EXPECT_FALSE(pane->tile(mode)->isSelected());

    crashReporter.start({});
    pane->toggle("reportCrashes")->click();
    EXPECT_FALSE(crashReporter.isStarted());
    EXPECT_FALSE(app.defaults->boolValue("reportCrashes", true));
    pane->toggle("reportCrashes")->click();
    EXPECT_FALSE(crashReporter.isStarted()) << "starts again only at the next launch";

    pane->toggle("sendAnalytics")->click();
    EXPECT_TRUE(app.analytics.isOptedOut());
    app.analytics.setOptedOut(false);
    controller.window()->hide();
    controller.window()->show();
    EXPECT_TRUE(app.analytics.isOptedOut()) << "showing the pane applies the stored value";

    for (const char *key : {"showInMenuBar", "containerSyncEnabled", "alternatingRowColors", "autoCheckForUpdates"}) {
        pane->toggle(key)->click();
        EXPECT_FALSE(app.defaults->boolValue(key, true)) << key;
    }
    // Keyboard: Space on a focused tile chooses it.
    pane->tile(AppearanceMode::dark)->setFocus();
    keyClick(pane->tile(AppearanceMode::dark), Qt::Key_Space);
    EXPECT_EQ(app.defaults->integerValue("appearance", -1), 2);
}

TEST_F(SettingsWindowTest, AccountPaneFollowsTheSignInService)
{
    AccountSettingsView *pane = controller.accountPane();
    controller.showPane(P::account);
    EXPECT_FALSE(pane->showsSignedInPage());
    EXPECT_TRUE(pane->notConfiguredLabel()->isVisible());
    EXPECT_FALSE(pane->signUpButton()->isEnabled());
    EXPECT_FALSE(pane->logInButton()->isEnabled());

    app.defaults->set(SignInConfiguration::apiBaseKey, QStringLiteral("https://auth.example.test"));
    app.defaults->set(SignInConfiguration::clientIdKey, QStringLiteral("client_01"));
    app.defaults->set(SignInConfiguration::redirectURIKey, QStringLiteral("https://example.test/welcome"));
    EXPECT_FALSE(pane->notConfiguredLabel()->isVisible());
    EXPECT_TRUE(pane->signUpButton()->isEnabled());
    EXPECT_TRUE(pane->logInButton()->isEnabled());

    // A stored session: the signed-in page with the address, and Sign out back to the first page.
    WorkOSUser user{QStringLiteral("u1"), QStringLiteral("ada@example.test")};
    app.defaults->set(WorkOSAuthService::currentUserKey, user.toJson());
    app.keychain.set(QStringLiteral("a"), WorkOSAuthService::accessTokenAccount);
    app.keychain.set(QStringLiteral("r"), WorkOSAuthService::refreshTokenAccount);
    WorkOSAuthService restored{*app.defaults, app.keychain, app.analytics, {}, notifications};
    AccountSettingsView signedIn(&restored, *app.defaults);
    signedIn.show();
    EXPECT_TRUE(signedIn.showsSignedInPage());
    EXPECT_EQ(signedIn.signedInLabel()->text(), QStringLiteral("Signed in as ada@example.test"));
    mouseClick(signedIn.signOutButton());
    EXPECT_FALSE(signedIn.showsSignedInPage());
    EXPECT_FALSE(signedIn.errorLabel()->isVisible());
    EXPECT_FALSE(app.keychain.exists(WorkOSAuthService::accessTokenAccount));
}

TEST_F(SettingsWindowTest, KeymapTableAndAboutTexts)
{
    const QList<KeymapShortcutSection> &sections = keymapShortcutSections();
    QStringList titles;
    QList<qsizetype> counts;
    for (const auto &section : sections) {
        titles.append(section.title);
        counts.append(section.items.size());
        for (const auto &item : section.items)
            for (const char *symbol : {"\u2318", "\u21e7", "\u2325", "\u2303", "\u232b"})
                EXPECT_FALSE(item.shortcut.contains(QString::fromUtf8(symbol))) << item.action.toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Query Execution", "Data Table", "Navigation", "View", "AI"}));
    EXPECT_EQ(counts, (QList<qsizetype>{2, 5, 12, 3, 1}));
    EXPECT_EQ(sections.at(2).items.at(0).shortcut, QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(sections.at(3).items.at(2).shortcut, QStringLiteral("Meta+Ctrl+F"));

    EXPECT_TRUE(AboutSettingsView::legalNotice(2031).section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("2031 the Tavo developers.")));
    AboutWindowController about(interface);
    std::unique_ptr<QWidget> window(about.window());
    EXPECT_EQ(window->size(), QSize(440, 150));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Tavo"));

    controller.showPane(P::about);
    auto *check = controller.detail()->currentWidget()->findChild<StyledButton *>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates"));
    mouseClick(check);
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(SettingsWindowTest, PanesAndAboutWindowRenderInLightAndDark)
{
    const QString folder = renderFolder();
    QWidget *window = controller.window();
    window->show();
    for (const bool dark : {false, true}) {
        // The General pane applies the stored appearance whenever it is shown.
        app.defaults->set(QStringLiteral("appearance"), dark ? 2 : 1);
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (P pane : {P::general, P::account, P::keymap, P::about}) {
            controller.showPane(pane);
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const QImage image = window->grab().toImage();
            EXPECT_EQ(qGray(image.pixel(image.width() - 4, image.height() - 4)) < 110, dark) << rawValue(pane).toStdString();
            EXPECT_TRUE(image.save(folder + QStringLiteral("/settings-%1-%2.png").arg(rawValue(pane).toLower(), dark ? "dark" : "light")));
        }
        AboutWindowController about(interface);
        std::unique_ptr<QWidget> aboutWindow(about.window());
        aboutWindow->show();
        QApplication::processEvents();
        EXPECT_TRUE(aboutWindow->grab().toImage().save(folder + QStringLiteral("/about-%1.png").arg(dark ? "dark" : "light")));
    }
}
