#include "app/AppDelegate.h"
#include "app/ApplicationRun.h"
#include "app/InstanceCheck.h"
#include "app/StoreOpening.h"
#include "platform/ExitWait.h"
#include "platform/StartupClock.h"

#include <QApplication>
#include <QDir>

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char **argv)
{
    // Opened beside the display connection: a first start builds the store meanwhile.
    auto store = std::make_unique<StoreOpening>(ObjectStore::defaultStorePath(), AppDelegate::storeModels());
    // Fontconfig reads its configuration files on its first use, which is the first window's: read
    // meanwhile on a thread of their own, they are ready by then.
    std::thread fontConfiguration([] { FcInit(); });
    // A first start takes the forwarding socket meanwhile too.
    auto instanceCheck = std::make_unique<InstanceCheck>();
    StartupStep applicationStep("application object");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavo"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setDesktopFileName(QStringLiteral("tavo"));
    Q_INIT_RESOURCE(tavo_resources);
    applicationStep.end();
    const int result = runApplication(app.arguments().mid(1), QDir::currentPath(), {}, {}, std::move(store),
                                    std::move(instanceCheck));
    fontConfiguration.join();
    // The windows' drivers disconnect on threads of their own; exiting under them would crash.
    ExitWait::waitForAll(ExitWait::limit);
    return result;
}
