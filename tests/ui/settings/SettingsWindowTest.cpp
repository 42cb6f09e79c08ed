/*
 * Drives the settings window and its panes through synthetic mouse and key events, then checks
 * what the user would see and what was stored, reported or applied. One fixture wires a controller
 * to in-memory defaults, a keychain, analytics and a sign-in service, so a test can change a
 * stored value and read the effect on the views, or click a view and read the store. Pane enum
 * values double as list rows and stacked page indexes, and the click helper and several checks
 * rely on that. The last test renders each pane and the about window in light and dark, checks
 * sampled pixels and saves the images to the render folder.
 */
#include "ui/settings/SettingsWindowController.h"

#include "services/CrashReporter.h"
#include "services/account/WorkOSAuthService.h"
#include "support/RenderFolder.h"
#include "support/SyntheticInput.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/AccountSettingsView.h"
#include "ui/settings/AppearanceOptionView.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/KeymapShortcuts.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QShortcut>

#include <gtest/gtest.h>

namespace {

// Compares the red, green and blue channels separately and ignores alpha. A channel may differ by
// 4 at most: 200 against 204 matches, 200 against 205 does not. The slack absorbs rounding in
// blended or antialiased pixels.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

// Blends a translucent fill onto a background channel by channel, as painting the fill over it
// would; the result is opaque. With alpha 0.16, a red of 1.0 over 0.5 gives 0.16 + 0.42 = 0.58.
// The background's own alpha is not used, so it has to be opaque.
QColor over(const QColor &fill, const QColor &background)
{
    const qreal a = fill.alphaF();
    return QColor::fromRgbF(float(fill.redF() * a + background.redF() * (1 - a)),
                            float(fill.greenF() * a + background.greenF() * (1 - a)),
                            float(fill.blueF() * a + background.blueF() * (1 - a)));
}

// Sends a left press and release straight to the target, with no hit test, so it reaches the
// widget even if another one covers it. The point is in the target's own coordinates.
void clickWidget(QWidget *target, QPoint at = {})
{
    // A null point is (0, 0), so it stands for "use the centre"; the exact top left corner cannot
    // be asked for.
    if (at.isNull())
        at = target->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The release names the left button as its cause but reports no button still held, which is
    // the state after a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Sends a press and release of one key to the target, whether or not it has the focus. The text is
// a space whatever key is passed, which fits the Key_Space its caller uses.
void clickKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &release);
}

// Members are built in the order they are declared and destroyed in reverse, so the controller,
// which is handed the interface and the application environment, comes last and goes first.
class SettingsWindowTest : public testing::Test {
protected:
    // This body runs after every member exists, the controller included. The pointers are
    // therefore filled in after the controller is built but before a test body first asks it for a
    // window.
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
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the list itself.
        const QRect rect = list->visualItemRect(list->item(int(pane)));
        clickWidget(list->viewport(), rect.center());
    }

    // Fills the three defaults keys that sign-in needs. The fixture's signIn already exists by
    // then, so a change in the Account pane shows that the configuration is read while running and
    // not just at construction.
    void configureSignIn()
    {
        app.defaults->set(SignInConfiguration::apiBaseKey, QStringLiteral("https://auth.example.test"));
        app.defaults->set(SignInConfiguration::clientIdKey, QStringLiteral("client_01"));
        app.defaults->set(SignInConfiguration::redirectURIKey, QStringLiteral("https://example.test/welcome"));
    }

    // A session a sign-in service built afterwards restores.
    void storeSignedInSession()
    {
        // The user record goes into the defaults and the two tokens into the keychain. The
        // fixture's own signIn is already built, so tests that need a signed-in state construct a
        // second service after this call.
        const WorkOSUser user{QStringLiteral("u1"), QStringLiteral("ada@example.test")};
        app.defaults->set(WorkOSAuthService::currentUserKey, user.toJson());
        app.keychain.set(QStringLiteral("a"), WorkOSAuthService::accessTokenAccount);
        app.keychain.set(QStringLiteral("r"), WorkOSAuthService::refreshTokenAccount);
    }

    // Picks the account view events out of everything recorded, in the order they were sent, and
    // returns just their properties.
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
    // Separate from app.notifications, which the appearance service uses. The extra sign-in
    // services that tests build share this one with signIn.
    NotificationCenter notifications;
    WorkOSAuthService signIn{*app.defaults, app.keychain, app.analytics, {}, notifications};
    // Counts runs of the callback given to the controller below, which stands in for a real update
    // check.
    int updateChecks = 0;
    SettingsWindowController controller{interface, app.environment, [this](QWidget *) { ++updateChecks; }, {}};
};

using P = SettingsPane;

} // namespace

// Runs each row of a table against the same controller. A row can start from a clean history just
// because the row before it closed the window.
TEST_F(SettingsWindowTest, HistoryFollowsSelectionsBackAndForward)
{
    enum class Step { clickPane, back, forward, showPane };
    // Back and Forward steps carry an empty pane that the loop never reads. Take the row that
    // drops the forward part: Keymap and About give three entries at index 2, two Backs lead to
    // index 0, and Account then replaces all after General, leaving two entries at index 1. In the
    // last row the shown pane and the current history entry differ, because showPane moves the
    // selection without recording it.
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
        // The window is shown before any step, since clicks on list rows and buttons need a laid
        // out window.
        QWidget *window = controller.window();
        window->show();
        for (const auto &[step, pane] : c.steps) {
            switch (step) {
            case Step::clickPane:
                click(pane);
                break;
            case Step::back:
                // The click is sent even when the button is disabled, as in the row whose second
                // Back finds the index already at 0; the history must then stay as it is.
                clickWidget(controller.backButton());
                break;
            case Step::forward:
                clickWidget(controller.forwardButton());
                break;
            case Step::showPane:
                controller.showPane(pane);
                break;
            }
        }
        EXPECT_EQ(controller.navigationHistory().history(), c.history);
        EXPECT_EQ(controller.navigationHistory().currentIndex(), c.index);
        EXPECT_EQ(controller.selectedPane(), c.shown);
        // Title, list row and stacked page are checked separately because they are three views of
        // one selection and could drift apart.
        EXPECT_EQ(window->windowTitle(), rawValue(c.shown));
        EXPECT_EQ(controller.paneList()->currentRow(), int(c.shown));
        EXPECT_EQ(controller.detail()->currentIndex(), int(c.shown));
        // Back needs an entry before the current one and Forward one after it. With three entries
        // at index 2, Back is enabled and Forward is not; at index 0 it is the reverse.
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

// Ctrl+W closes the window, as it closes a tab or a connection everywhere else: pressed as the
// window system delivers it, with the focus in the pane list after a click on Keymap and another
// window holding a Ctrl+W of its own.
TEST_F(SettingsWindowTest, CtrlWClosesTheWindow)
{
    QWidget group;
    auto *closeTab = new QAction(&group);
    closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // With the window context the action answers only while its own window is active, so it must
    // stay silent when the settings window has the key.
    closeTab->setShortcutContext(Qt::WindowShortcut);
    group.addAction(closeTab);
    int tabsClosed = 0;
    QObject::connect(closeTab, &QAction::triggered, [&] { ++tabsClosed; });
    group.show();

    QWidget *window = controller.window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // Shortcuts with a window context are matched against the active window, so the key must not
    // be sent before activation has gone through.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    click(P::keymap);
    ASSERT_EQ(controller.selectedPane(), P::keymap);
    // The key goes to the focus widget, so this pins down that the list has it and would have the
    // chance to swallow Ctrl+W.
    ASSERT_EQ(QApplication::focusWidget(), controller.paneList());
    // The key's text is the control character the window system reports with it.
    EXPECT_TRUE(qt_sendShortcutOverrideEvent(QApplication::focusWidget(), 0, Qt::Key_W, Qt::ControlModifier,
                                             QString(QChar(0x17))));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tabsClosed, 0) << "the other window's Ctrl+W took the key";
}

TEST_F(SettingsWindowTest, BackAndForwardAreTwoSymbolSegmentsOnOnePlate)
{
    controller.window()->show();
    const struct {
        IconButton *button;
        const char *name;
        const char *symbol;
    } segments[] = {{controller.backButton(), "Back", "chevron.left"}, {controller.forwardButton(), "Forward", "chevron.right"}};
    for (const auto &segment : segments) {
        SCOPED_TRACE(segment.name);
        EXPECT_EQ(segment.button->accessibleName(), QLatin1String(segment.name));
        EXPECT_EQ(segment.button->toolTip(), QLatin1String(segment.name));
        EXPECT_EQ(segment.button->symbolName(), QLatin1String(segment.symbol));
        EXPECT_EQ(segment.button->size(), QSize(24, 24));
        EXPECT_EQ(segment.button->symbolSize(), 18);
        EXPECT_NE(qobject_cast<ToolbarIsland *>(segment.button->parentWidget()), nullptr);
    }
    // Sharing one parent is what makes the two buttons segments of a single plate and not two
    // plates side by side.
    EXPECT_EQ(controller.backButton()->parentWidget(), controller.forwardButton()->parentWidget());
    // Neither sits over the pane list: the pair starts at the detail area's edge.
    EXPECT_GE(controller.backButton()->parentWidget()->geometry().left(), controller.paneList()->geometry().right());
}

// A view is reported each time the Account pane is asked for, even if it is already showing. The
// list click gives the first event and Back from Keymap the second. The two showPane calls give
// the rest, one with its own source and one with the default; the Keymap click adds none.
TEST_F(SettingsWindowTest, AccountViewsAreReportedWithTheirSource)
{
    controller.window()->show();
    click(P::account);
    click(P::keymap);
    clickWidget(controller.backButton());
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

// Closing writes the frame to the defaults, and a second controller over the same defaults reads
// it back. The test size of 900 by 640 lies above the minimum and differs from the initial 780 by
// 570, so neither limit nor default can pass for it.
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
    // Casting the row to a pane checks that the list order matches the enum, which the click
    // helper depends on.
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

    // Dark is tapped twice to show that a second tap leaves the tile selected and does not toggle
    // it off. The order of the modes in storage is system 0, light 1, dark 2.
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
        clickWidget(pane->tile(t.tapped));
        // System is stored as 0, so the fallback is -1; a missing key would then fail the check
        // and not look like System.
        EXPECT_EQ(app.defaults->integerValue("appearance", -1), t.stored);
        EXPECT_EQ(appearance.mode(), t.tapped);
        EXPECT_EQ(appearance.isDark(), t.dark);
        EXPECT_EQ(app.analytics.sessionProperties().value("appearance"), QString::fromLatin1(t.registered));
        for (AppearanceMode mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark})
            EXPECT_EQ(pane->tile(mode)->isSelected(), mode == t.tapped);
    }
    // A stored value outside 0..2 selects no tile.
    app.defaults->set(QStringLiteral("appearance"), 7);
    // The tiles follow the defaults directly: no tap and no new showing of the window happens
    // between the write and this check.
    for (AppearanceMode mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark})
        EXPECT_FALSE(pane->tile(mode)->isSelected());

    // The reporter is started by hand so that switching the toggle off has something to stop.
    crashReporter.start({});
    pane->toggle("reportCrashes")->click();
    EXPECT_FALSE(crashReporter.isStarted());
    // The fallback is true, so this passes only if false was really written, not if the key is
    // absent.
    EXPECT_FALSE(app.defaults->boolValue("reportCrashes", true));
    pane->toggle("reportCrashes")->click();
    EXPECT_FALSE(crashReporter.isStarted()) << "starts again only at the next launch";

    pane->toggle("sendAnalytics")->click();
    EXPECT_TRUE(app.analytics.isOptedOut());
    // Opts back in behind the pane's back while the stored switch still says off. Hiding and
    // showing the window must then bring the opt-out back.
    app.analytics.setOptedOut(false);
    controller.window()->hide();
    controller.window()->show();
    EXPECT_TRUE(app.analytics.isOptedOut()) << "showing the pane applies the stored value";

    // These switches begin checked, so one click turns each off; again the fallback of true makes
    // a missing key fail.
    for (const char *key : {"showInMenuBar", "containerSyncEnabled", "alternatingRowColors", "autoCheckForUpdates"}) {
        pane->toggle(key)->click();
        EXPECT_FALSE(app.defaults->boolValue(key, true)) << key;
    }
    // Keyboard: Space on a focused tile chooses it.
    pane->tile(AppearanceMode::dark)->setFocus();
    // The stored value was last set to 7 above, so reading 2 afterwards shows that the key press
    // chose the tile.
    clickKey(pane->tile(AppearanceMode::dark), Qt::Key_Space);
    EXPECT_EQ(app.defaults->integerValue("appearance", -1), 2);
}

TEST_F(SettingsWindowTest, AccountPaneFollowsTheSignInService)
{
    AccountSettingsView *pane = controller.accountPane();
    controller.showPane(P::account);
    EXPECT_FALSE(pane->showsSignedInPage());
    // isVisible is true only if all ancestors are shown too, so this also proves that showPane
    // opened the window, which nothing else here has done.
    EXPECT_TRUE(pane->notConfiguredLabel()->isVisible());
    EXPECT_FALSE(pane->signUpButton()->isEnabled());
    EXPECT_FALSE(pane->logInButton()->isEnabled());
    // The orange capsule, its label frame at least 80 points inside 18 points of padding.
    EXPECT_EQ(pane->signUpButton()->buttonStyle(), ButtonStyle::TintedGlassButtonStyle);
    EXPECT_GE(pane->signUpButton()->width(), 80 + 2 * 18);
    EXPECT_EQ(pane->signUpButton()->font().pixelSize(), 13);

    configureSignIn();
    // The pane is neither reopened nor told about the change; writing the configuration is enough
    // to hide the label and enable both buttons.
    EXPECT_FALSE(pane->notConfiguredLabel()->isVisible());
    EXPECT_TRUE(pane->signUpButton()->isEnabled());
    EXPECT_TRUE(pane->logInButton()->isEnabled());

    // A stored session: the signed-in page with the address, and Sign out back to the first page.
    storeSignedInSession();
    // Declared before the view that holds a pointer to it, so the view is destroyed first.
    WorkOSAuthService restored{*app.defaults, app.keychain, app.analytics, {}, notifications};
    AccountSettingsView signedIn(&restored, *app.defaults);
    signedIn.show();
    EXPECT_TRUE(signedIn.showsSignedInPage());
    EXPECT_EQ(signedIn.signedInLabel()->text(), QStringLiteral("Signed in as ada@example.test"));
    EXPECT_EQ(signedIn.signOutButton()->buttonStyle(), ButtonStyle::AccentTextButtonStyle);
    EXPECT_EQ(signedIn.signOutButton()->font().pixelSize(), 11);
    // Signing out takes effect within the click: the page, the error label and the keychain are
    // checked with no waiting.
    clickWidget(signedIn.signOutButton());
    EXPECT_FALSE(signedIn.showsSignedInPage());
    EXPECT_FALSE(signedIn.errorLabel()->isVisible());
    EXPECT_FALSE(app.keychain.exists(WorkOSAuthService::accessTokenAccount));
}

TEST_F(SettingsWindowTest, KeymapTableAndAboutTexts)
{
    // The table is fixed data, so titles and counts are compared whole; adding or moving a
    // shortcut means updating the numbers here, now 2, 5, 12, 3 and 1.
    const QList<KeymapShortcutSection> &sections = keymapShortcutSections();
    QStringList titles;
    QList<qsizetype> counts;
    for (const auto &section : sections) {
        titles.append(section.title);
        counts.append(section.items.size());
        // The five characters are the Mac glyphs for Command, Shift, Option, Control and Delete.
        // Shortcuts have to be spelled out in words such as "Ctrl+Shift+K".
        for (const auto &item : section.items)
            for (const char *symbol : {"\u2318", "\u21e7", "\u2325", "\u2303", "\u232b"})
                EXPECT_FALSE(item.shortcut.contains(QString::fromUtf8(symbol))) << item.action.toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Query Execution", "Data Table", "Navigation", "View", "AI"}));
    EXPECT_EQ(counts, (QList<qsizetype>{2, 5, 12, 3, 1}));
    EXPECT_EQ(sections.at(2).items.at(0).shortcut, QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(sections.at(3).items.at(2).shortcut, QStringLiteral("Meta+Ctrl+F"));

    // The year is an argument, so the result does not depend on the clock. Only the first line of
    // the notice is looked at.
    EXPECT_TRUE(AboutSettingsView::legalNotice(2031).section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("2031 the Tavo developers.")));
    AboutWindowController about(interface);
    // The about controller hands its window to the caller, so it is owned here; the settings
    // controller's window is not, and must not be deleted by a test.
    std::unique_ptr<QWidget> window(about.window());
    EXPECT_EQ(window->size(), QSize(440, 150));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Tavo"));

    controller.showPane(P::about);
    // Searches just the page now showing, so a button of the same class in another pane cannot be
    // picked up.
    auto *check = controller.detail()->currentWidget()->findChild<StyledButton *>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates"));
    clickWidget(check);
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(SettingsWindowTest, PanesAndAboutWindowRenderInLightAndDark)
{
    const QString folder = renderFolder();
    // Sign-in configured, so the Account pane's buttons are enabled.
    configureSignIn();
    QWidget *window = controller.window();
    window->show();
    for (const bool dark : {false, true}) {
        // The General pane applies the stored appearance whenever it is shown.
        app.defaults->set(QStringLiteral("appearance"), dark ? 2 : 1);
        // The mode is set as well as stored because the loop shows General first. If the two
        // disagreed, that showing would switch the rest of the round to the stored appearance.
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (P pane : {P::general, P::account, P::keymap, P::about}) {
            controller.showPane(pane);
            // Handling one event can post others, such as layout followed by repaint, so several
            // passes are made before the grab.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const QImage image = window->grab().toImage();
            // Samples a background pixel near the bottom right corner. A grey value under 110
            // counts as dark, and the answer must equal the mode: 30 passes in dark and fails in
            // light.
            EXPECT_EQ(qGray(image.pixel(image.width() - 4, image.height() - 4)) < 110, dark) << rawValue(pane).toStdString();
            EXPECT_TRUE(image.save(folder + QStringLiteral("/settings-%1-%2.png").arg(rawValue(pane).toLower(), dark ? "dark" : "light")));
            if (pane == P::account) {
                // Inside the capsule's rounded end, away from the label: the accent at 0.16 over the pane.
                StyledButton *signUp = controller.accountPane()->signUpButton();
                // The first point lies 8 inside the left edge, short of the label, which starts
                // after 18 of padding; the second lies 6 outside it, on bare pane. Blending over
                // the sampled pane colour avoids a hard-coded background. Widget points are used
                // as image pixels, which assumes a device pixel ratio of 1.
                const QPoint inside = signUp->mapTo(window, QPoint(8, signUp->height() / 2));
                const QPoint beside = signUp->mapTo(window, QPoint(-6, signUp->height() / 2));
                EXPECT_TRUE(near(image.pixelColor(inside),
                                 over(SystemColors::withOpacity(SystemColors::color(NamedTint::appAccent, dark), 0.16),
                                      image.pixelColor(beside))))
                    << image.pixelColor(inside).name().toStdString();
            }
        }
        // Back enabled after a selection, Forward not: the enabled chevron stands out more.
        click(P::keymap);
        QApplication::processEvents();
        // The pair's shared plate is grabbed alone, so the geometry of each button is already in
        // image coordinates.
        QWidget *plate = controller.backButton()->parentWidget();
        const QImage segments = plate->grab().toImage();
        // Takes a pixel near the segment's corner as background and returns the largest grey
        // difference from it anywhere in the segment. A faint disabled symbol gives a small
        // number, a strong one a large number.
        const auto contrast = [&](QWidget *segment) {
            const QRect area = segment->geometry();
            const int base = qGray(segments.pixel(area.left() + 2, area.top() + 2));
            int most = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    most = qMax(most, std::abs(qGray(segments.pixel(x, y)) - base));
            return most;
        };
        EXPECT_TRUE(controller.backButton()->isEnabled());
        EXPECT_FALSE(controller.forwardButton()->isEnabled());
        // The margin of 20 keeps a barely visible difference from passing: 120 against 60 is
        // enough, 75 against 60 is not.
        EXPECT_GT(contrast(controller.backButton()), contrast(controller.forwardButton()) + 20) << dark;
        // The enlargement by 4 is for the saved picture alone; the contrast was measured on the
        // original pixels.
        EXPECT_TRUE(segments.scaled(segments.size() * 4).save(
            folder + QStringLiteral("/settings-back-forward-%1.png").arg(dark ? "dark" : "light")));

        // The signed-in page: the address and the accent "Sign out".
        storeSignedInSession();
        WorkOSAuthService restored{*app.defaults, app.keychain, app.analytics, {}, notifications};
        AccountSettingsView signedIn(&restored, *app.defaults);
        // This view stands outside the settings window, so it is attached to the interface
        // environment itself.
        interface.attach(&signedIn);
        signedIn.setAutoFillBackground(true);
        signedIn.resize(600, 240);
        signedIn.show();
        QApplication::processEvents();
        const QImage page = signedIn.grab().toImage();
        // A button's geometry is relative to its parent, so the parent's offset in the view is
        // added. A button at (10, 5) in a parent at (200, 80) is found at (210, 85) in the image.
        const QRect signOut = signedIn.signOutButton()->geometry().translated(
            signedIn.signOutButton()->parentWidget()->mapTo(&signedIn, QPoint()));
        // Antialiasing blends the edges of the letters with the background, so one pixel close to
        // the accent anywhere in the button is enough.
        bool accentText = false;
        for (int y = signOut.top(); y <= signOut.bottom(); ++y)
            for (int x = signOut.left(); x <= signOut.right(); ++x)
                accentText = accentText || near(page.pixelColor(x, y), SystemColors::color(NamedTint::appAccent, dark));
        EXPECT_TRUE(accentText) << "Sign out is drawn in the accent";
        EXPECT_TRUE(page.save(folder + QStringLiteral("/settings-account-signed-in-%1.png").arg(dark ? "dark" : "light")));
        AboutWindowController about(interface);
        std::unique_ptr<QWidget> aboutWindow(about.window());
        aboutWindow->show();
        QApplication::processEvents();
        EXPECT_TRUE(aboutWindow->grab().toImage().save(folder + QStringLiteral("/about-%1.png").arg(dark ? "dark" : "light")));
    }
}
