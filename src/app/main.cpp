#include "app/ApplicationRun.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavo"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setDesktopFileName(QStringLiteral("tavo"));
    Q_INIT_RESOURCE(tavo_resources);
    return runApplication(app.arguments().mid(1), QDir::currentPath());
}
