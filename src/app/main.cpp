#include "app/AppDelegate.h"
#include "app/InstanceForwarder.h"
#include "app/OpenedURLRouting.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavo"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setDesktopFileName(QStringLiteral("tavo"));
    QApplication::setQuitOnLastWindowClosed(true);
    Q_INIT_RESOURCE(tavo_resources);

    // Files and callback URLs given to a second start go to the running one.
    const QList<QUrl> opened = OpenedURLRouting::urlsFromArguments(app.arguments().mid(1), QDir::currentPath());
    QStringList forwarded;
    for (const QUrl &url : opened)
        forwarded.append(url.toString(QUrl::FullyEncoded));
    InstanceForwarder forwarder;
    if (forwarder.forwardToRunningInstance(forwarded))
        return 0;
    forwarder.listen();

    AppDelegate delegate(UserDefaults::standard());
    QObject::connect(&forwarder, &InstanceForwarder::argumentsReceived, &delegate, [&delegate](const QStringList &arguments) {
        QList<QUrl> urls;
        for (const QString &argument : arguments)
            urls.append(QUrl(argument, QUrl::StrictMode));
        delegate.handleOpenedURLs(urls);
    });
    delegate.applicationDidFinishLaunching();
    if (!opened.isEmpty())
        delegate.handleOpenedURLs(opened);
    const int result = QApplication::exec();
    delegate.applicationWillTerminate();
    return result;
}
