#include "app/AppDelegate.h"
#include "app/ApplicationRun.h"
#include "app/StoreOpening.h"
#include "platform/ExitWait.h"
#include "platform/StartupClock.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    // Opened beside the display connection: a first start creates the store, which waits for the disk.
    auto store = std::make_unique<StoreOpening>(ObjectStore::defaultStorePath(), AppDelegate::storeModels());
    StartupStep applicationStep("application object");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavo"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setDesktopFileName(QStringLiteral("tavo"));
    Q_INIT_RESOURCE(tavo_resources);
    applicationStep.end();
    const int result = runApplication(app.arguments().mid(1), QDir::currentPath(), {}, {}, std::move(store));
    // The windows' drivers disconnect on threads of their own; exiting under them would crash.
    ExitWait::waitForAll(ExitWait::limit);
    return result;
}
