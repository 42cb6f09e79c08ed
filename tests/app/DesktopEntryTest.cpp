/*
 * Parses the desktop file of the source tree and checks the keys that opening files and URLs
 * depends on. The scheme is compared with the routing's own constant, so changing one without the
 * other fails here.
 */
#include "app/OpenedURLRouting.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The desktop entry is what hands files and callback URLs to the application: its scheme must be
// the one the routing accepts, and Exec must pass them on.
TEST(DesktopEntry, RegistersTheSQLiteTypesAndOurURLScheme)
{
    const QString path = sourceTreePath(QStringLiteral("resources/tavo.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QMap<QString, QString> entry;
    bool inDesktopEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A group header switches the flag, so keys of other groups are left out. Lines are split
        // at the first '=' only: "A=b=c" gives the key A with the value "b=c".
        if (line.startsWith(QLatin1Char('[')))
            inDesktopEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inDesktopEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("tavo %U")) << "files and URLs both reach the program";
    // Skipping empty parts drops the piece after a closing semicolon.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("application/vnd.sqlite3")));
    EXPECT_TRUE(types.contains(QStringLiteral("application/x-sqlite3")));
    EXPECT_TRUE(types.contains(QStringLiteral("x-scheme-handler/") + OpenedURLRouting::urlScheme));
}

} // namespace
