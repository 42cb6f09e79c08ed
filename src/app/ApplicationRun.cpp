#include "app/ApplicationRun.h"

#include "app/AppDelegate.h"
#include "app/OpenedURLRouting.h"
#include "app/StoreOpening.h"
#include "app/TerminationSignals.h"
#include "platform/StartupClock.h"
#include "platform/UserDefaults.h"
#include "ui/kit/ApplicationAccessible.h"

#include <QApplication>

#include <cstdlib>

int runApplication(const QStringList &arguments, const QString &workingDirectory, const QString &socketPath,
                   const std::function<void(AppDelegate &)> &afterLaunch, std::unique_ptr<StoreOpening> store,
                   std::unique_ptr<InstanceCheck> instanceCheck)
{
    QApplication::setQuitOnLastWindowClosed(true);
    ApplicationAccessible::install();

    // Files and callback URLs given to a second start go to the running one.
    const QList<QUrl> opened = OpenedURLRouting::urlsFromArguments(arguments, workingDirectory);
    QStringList forwarded;
    for (const QUrl &url : opened)
        forwarded.append(url.toString(QUrl::FullyEncoded));
    StartupStep forwarderStep("instance forwarder");
    if (!instanceCheck)
        instanceCheck = std::make_unique<InstanceCheck>(socketPath);
    if (instanceCheck->finish(forwarded) == InstanceForwarder::Start::forwarded)
        return 0;
    InstanceForwarder &forwarder = instanceCheck->forwarder();
    forwarderStep.end();

    StartupStep delegateStep("settings and services");
    AppDelegate delegate(UserDefaults::standard());
    if (store)
        delegate.useStoreBeingOpened(std::move(store));
    delegateStep.end();
    // Ended from outside, the program ends as "Quit Tavo" ends it.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &delegate, &AppDelegate::terminate);
    // A copy on its way out takes no more starts: they find no socket and start on their own.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &forwarder, &InstanceForwarder::stopListening);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &forwarder, &InstanceForwarder::stopListening);
    QObject::connect(&forwarder, &InstanceForwarder::argumentsReceived, &delegate, [&delegate](const QStringList &received) {
        QList<QUrl> urls;
        for (const QString &argument : received)
            urls.append(QUrl(argument, QUrl::StrictMode));
        delegate.handleOpenedURLs(urls);
    });
    try {
        StartupStep launchStep("launch");
        delegate.applicationDidFinishLaunching();
    } catch (const ModelContainerError &error) {
        // Returning, not exiting where it failed: what the start-up began (the delegate, the
        // threads main started) ends on the way out as after "Quit Tavo".
        qCritical().noquote() << error.message();
        return EXIT_FAILURE;
    }
    if (afterLaunch)
        afterLaunch(delegate);
    if (!opened.isEmpty())
        delegate.handleOpenedURLs(opened);
    const int result = QApplication::exec();
    delegate.applicationWillTerminate();
    return result;
}
