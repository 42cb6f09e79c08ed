#include "ui/settings/SettingsWindowController.h"

#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/account/WorkOSAuthService.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/AccountSettingsView.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/KeymapSettingsView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int sidebarWidth = 180;
const QList<SettingsPane> panes = {SettingsPane::general, SettingsPane::account, SettingsPane::keymap,
                                   SettingsPane::about};

} // namespace

SettingsWindowController::SettingsWindowController(const InterfaceEnvironment &interface,
                                                   const ApplicationEnvironment &application,
                                                   UpdateCheck checkForUpdates, URLOpener openURL)
    : m_interface(interface), m_application(application), m_checkForUpdates(std::move(checkForUpdates)),
      m_openURL(std::move(openURL))
{
}

SettingsWindowController::~SettingsWindowController()
{
    delete m_window;
}

QWidget *SettingsWindowController::window()
{
    if (!m_window)
        makeWindow();
    return m_window;
}

QListWidget *SettingsWindowController::paneList()
{
    window();
    return m_list;
}

IconButton *SettingsWindowController::backButton()
{
    window();
    return m_back;
}

IconButton *SettingsWindowController::forwardButton()
{
    window();
    return m_forward;
}

QStackedWidget *SettingsWindowController::detail()
{
    window();
    return m_detail;
}

GeneralSettingsView *SettingsWindowController::generalPane()
{
    window();
    return m_general;
}

AccountSettingsView *SettingsWindowController::accountPane()
{
    window();
    return m_account;
}

void SettingsWindowController::makeWindow()
{
    m_window = new QWidget;
    // A screen reader hears a window, not a plain container.
    setAccessibleRole(m_window, QAccessible::Window);
    m_window->setObjectName(QStringLiteral("SettingsWindow"));
    m_interface.attach(m_window);
    m_window->setMinimumSize(680, 536);
    m_window->installEventFilter(this);

    auto *root = new QVBoxLayout(m_window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 8, 12, 8);
    toolbar->setSpacing(2);
    toolbar->addSpacing(sidebarWidth + 8);
    // Back and Forward side by side on one plate, like a two-segment control.
    auto *backForward = new ToolbarIsland(m_window);
    backForward->setObjectName(QStringLiteral("backForward"));
    m_back = new IconButton(ButtonStyle::SidebarHeaderButtonStyle, QStringLiteral("chevron.left"), backForward);
    m_back->setTooltipText(tr("Back"));
    m_forward = new IconButton(ButtonStyle::SidebarHeaderButtonStyle, QStringLiteral("chevron.right"), backForward);
    m_forward->setTooltipText(tr("Forward"));
    // The icon set draws a chevron across half its box: an 18-point box gives the glyph of an
    // 11-point symbol.
    for (IconButton *segment : {m_back, m_forward})
        segment->setSymbolSize(18);
    backForward->contentLayout()->addWidget(m_back);
    backForward->contentLayout()->addWidget(m_forward);
    toolbar->addWidget(backForward);
    toolbar->addStretch(1);
    root->addLayout(toolbar);
    connect(m_back, &IconButton::clicked, this, &SettingsWindowController::goBack);
    connect(m_forward, &IconButton::clicked, this, &SettingsWindowController::goForward);
    auto *backKey = new QShortcut(QKeySequence::Back, m_window);
    connect(backKey, &QShortcut::activated, this, &SettingsWindowController::goBack);
    auto *forwardKey = new QShortcut(QKeySequence::Forward, m_window);
    connect(forwardKey, &QShortcut::activated, this, &SettingsWindowController::goForward);
    // Ctrl+W as everywhere in the program: the platform's Close sequence is Ctrl+F4 on some desktops.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), m_window);
    connect(closeKey, &QShortcut::activated, m_window, &QWidget::close);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_list = new QListWidget(m_window);
    m_list->setAccessibleName(tr("Settings panes"));
    m_list->setFixedWidth(sidebarWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSpacing(2);
    for (SettingsPane pane : panes) {
        auto *item = new QListWidgetItem(rawValue(pane), m_list);
        item->setData(Qt::AccessibleTextRole, rawValue(pane));
        item->setSizeHint(QSize(sidebarWidth - 8, 28));
    }
    paintIcons();
    body->addWidget(m_list);
    m_detail = new QStackedWidget(m_window);
    m_detail->setMinimumWidth(400);
    UserDefaults &defaults = *m_application.userDefaults;
    m_general = new GeneralSettingsView(defaults, m_interface.appearance, m_application.analytics,
                                        m_application.crashReporter, m_detail);
    m_account = new AccountSettingsView(m_application.signIn, defaults, m_detail);
    m_detail->addWidget(m_general);
    m_detail->addWidget(m_account);
    m_detail->addWidget(new KeymapSettingsView(m_detail));
    m_detail->addWidget(new AboutSettingsView(m_checkForUpdates, m_openURL, m_detail));
    body->addWidget(m_detail, 1);
    root->addLayout(body, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_selecting && row >= 0 && row < panes.size())
            select(panes.at(row), true);
    });

    const QByteArray frame = QByteArray::fromBase64(defaults.stringValue(frameKey).toLatin1());
    if (frame.isEmpty() || !m_window->restoreGeometry(frame)) {
        m_window->resize(780, 570);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    }
    m_history = SettingsNavigationHistory();
    m_history.push(SettingsPane::general);
    select(SettingsPane::general, false);
}

void SettingsWindowController::paintIcons()
{
    const QColor tint = SystemColors::current(SystemColor::secondaryLabel, m_list);
    for (int row = 0; row < m_list->count() && row < panes.size(); ++row)
        m_list->item(row)->setIcon(SymbolImage::icon(settingsPaneSymbol(panes.at(row)), 16, tint));
}

void SettingsWindowController::showWindow()
{
    QWidget *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void SettingsWindowController::showPane(SettingsPane pane, const std::optional<QString> &source)
{
    window();
    if (pane == SettingsPane::account)
        m_pendingAccountPaneSource = source;
    select(pane, false);
    showWindow();
}

void SettingsWindowController::select(SettingsPane pane, bool isUserSelection)
{
    m_selectedPane = pane;
    const int row = int(panes.indexOf(pane));
    m_selecting = true;
    m_list->setCurrentRow(row);
    m_selecting = false;
    m_detail->setCurrentIndex(row);
    handlePaneChange(pane, isUserSelection);
}

void SettingsWindowController::handlePaneChange(SettingsPane pane, bool isUserSelection)
{
    m_window->setWindowTitle(rawValue(pane));
    if (pane == SettingsPane::account)
        trackAccountPaneViewed(isUserSelection);
    // Back, Forward and programmatic openings never add entries.
    if (isUserSelection)
        m_history.push(pane);
    updateNavigationButtons();
}

void SettingsWindowController::trackAccountPaneViewed(bool isUserSelection)
{
    const QString source = isUserSelection ? QStringLiteral("settings_sidebar")
                                           : m_pendingAccountPaneSource.value_or(QStringLiteral("programmatic"));
    m_pendingAccountPaneSource.reset();
    if (!m_application.analytics)
        return;
    const bool authenticated = m_application.signIn && m_application.signIn->currentUser().has_value();
    m_application.analytics->capture(QStringLiteral("account_settings_viewed"),
                                     {{QStringLiteral("source"), source},
                                      {QStringLiteral("is_authenticated"), authenticated}});
}

void SettingsWindowController::goBack()
{
    if (!m_window)
        return;
    if (const std::optional<SettingsPane> pane = m_history.goBack())
        select(*pane, false);
}

void SettingsWindowController::goForward()
{
    if (!m_window)
        return;
    if (const std::optional<SettingsPane> pane = m_history.goForward())
        select(*pane, false);
}

void SettingsWindowController::updateNavigationButtons()
{
    m_back->setEnabled(m_history.canGoBack());
    m_forward->setEnabled(m_history.canGoForward());
}

void SettingsWindowController::saveFrame()
{
    if (m_window && m_application.userDefaults)
        m_application.userDefaults->set(frameKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            saveFrame();
            // The next opening starts on General with a fresh history.
            select(SettingsPane::general, false);
            m_history = SettingsNavigationHistory();
            m_history.push(SettingsPane::general);
            updateNavigationButtons();
            break;
        case QEvent::PaletteChange:
            paintIcons();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
