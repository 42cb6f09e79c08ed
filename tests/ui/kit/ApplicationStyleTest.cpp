/*
 * Checks that the application's style is Fusion underneath and can draw toolbar extension buttons
 * without pulling further libraries into the process, by comparing the list of loaded libraries
 * before and after rendering.
 */
#include "ui/kit/ApplicationStyle.h"

#include <gtest/gtest.h>


#include <link.h>

namespace {

// The file names of every library loaded into the process.
QStringList loadedLibraries()
{
    QStringList names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            static_cast<QStringList *>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            // Zero lets the iteration go on; any other value would end it at this library.
            return 0;
        },
        &names);
    return names;
}

} // namespace

TEST(ApplicationStyle, ExtensionButtonsDrawOwnSymbolsWithoutLoadingImagePlugins)
{
    ApplicationStyle style;
    EXPECT_EQ(style.baseStyle()->name().toLower(), QStringLiteral("fusion"));
    // Taken after the style is built, so only what the icons load can differ.
    const QStringList before = loadedLibraries();
    for (const QStyle::StandardPixmap button :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style.standardIcon(button);
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << button;
    }
    EXPECT_EQ(loadedLibraries(), before);
    // Every other icon is Fusion's own.
    EXPECT_FALSE(style.standardIcon(QStyle::SP_TitleBarCloseButton).isNull());
}
