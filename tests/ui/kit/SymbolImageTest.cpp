/*
 * Checks that symbol names lead to icons that are really present in the compiled resources. A
 * symbol is mapped to an icon name, then to a resource path, and SymbolImage draws that icon in a
 * given tint. The resources must be initialised before any path is looked up, so each test starts
 * with initResources.
 */
#include "platform/SymbolIcons.h"
#include "ui/kit/SymbolImage.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// cannot be used inside a namespace. Both tests call it, so either can run alone.
static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

TEST(SymbolIcons, EveryMappedIconIsCompiledIn)
{
    initResources();
    const QStringList names = SymbolIcons::allTablerNames();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(name))) << name.toStdString();
    EXPECT_EQ(SymbolIcons::tablerName(QStringLiteral("tablecells")), QStringLiteral("table"));
    EXPECT_EQ(SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")), QString());
    const QPixmap pixmap = SymbolImage::pixmap(QStringLiteral("sidebar.left"), 16, Qt::red);
    ASSERT_FALSE(pixmap.isNull());
    // Tinted: some pixel carries the tint.
    const QImage image = pixmap.toImage();
    // A pixel counts as tinted when it is more than half opaque and clearly red, so faint
    // antialiased edges are passed over. Both loops stop at the first hit.
    bool tinted = false;
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x)
            tinted = qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60;
    EXPECT_TRUE(tinted);
}

// Symbols the side panels and the chat draw; an unmapped one draws as nothing.
TEST(SymbolIcons, PanelSymbolsAreMapped)
{
    initResources();
    for (const char *symbol : {"doc.plaintext", "hand.raised", "list.bullet.rectangle", "message", "tablecells",
                               "sparkle.magnifyingglass", "questionmark.circle", "pencil.line", "trash", "checkmark",
                               "rectangle.and.text.magnifyingglass"}) {
        const QString path = SymbolIcons::resourcePath(QString::fromLatin1(symbol));
        // The path is checked separately from the file, so a failure tells a missing mapping from
        // a missing icon.
        EXPECT_FALSE(path.isEmpty()) << symbol;
        EXPECT_TRUE(QFile::exists(path)) << symbol;
    }
}

} // namespace
