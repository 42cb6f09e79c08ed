#include "ui/settings/SettingsWindowController.h"

#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/ViewStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

SettingsWindowController::SettingsWindowController(const InterfaceEnvironment &interface) : m_interface(interface)
{
    makeWindow();
}

SettingsWindowController::~SettingsWindowController()
{
    delete m_window;
}

void SettingsWindowController::makeWindow()
{
    // Closing only hides it, so the one settings window keeps its place and state.
    m_window = new QWidget;
    m_interface.attach(m_window);
    m_window->setWindowTitle(tr("Settings"));
    m_window->resize(560, 420);
    auto *layout = new QVBoxLayout(m_window);
    layout->addWidget(new QLabel(tr("General"), m_window));
    layout->addStretch(1);
}

void SettingsWindowController::showWindow()
{
    if (!m_window)
        makeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

AboutWindowController::AboutWindowController(const InterfaceEnvironment &interface)
{
    m_window = new QWidget;
    interface.attach(m_window);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setWindowTitle(tr("About Tavo"));
    m_window->setFixedSize(320, 200);
    auto *layout = new QVBoxLayout(m_window);
    auto *name = new QLabel(QStringLiteral("Tavo"), m_window);
    name->setFont(ViewStyle::font(22, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), m_window);
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addStretch(1);
    // The window owns its life; this controller only made it.
    m_window->setParent(nullptr);
}

AboutWindowController::~AboutWindowController() = default;
