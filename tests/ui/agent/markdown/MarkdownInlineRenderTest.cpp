/*
 * Draws one sample text twice, first in light and then in dark mode, and checks the pixels that
 * come out. Each pass sets the application's appearance, lets the inline renderer write into a
 * read-only text view, runs the event loop and grabs the view as an image. The dark flag goes to
 * both the appearance and the renderer, so the two must agree. The images are also saved to the
 * render folder for viewing.
 */
#include "ui/agent/markdown/MarkdownInlineRenderer.h"

#include "support/RenderFolder.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Scans row by row and stops at the first match; red, green and blue must each lie within the
// tolerance, alpha is ignored, and an empty image gives false.
bool hasColourNear(const QImage &image, const QColor &colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

TEST(MarkdownInlineRender, SpansChipsAndLinksInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        auto view = std::make_unique<QTextEdit>();
        view->setReadOnly(true);
        view->resize(460, 130);
        QFont font;
        font.setPixelSize(13);
        QTextCursor cursor(view->document());
        cursor.setBlockFormat(MarkdownInlineRenderer::blockFormat());
        MarkdownInlineRenderer::renderInlineMarkdown(
            cursor,
            QStringLiteral("Plain, **bold**, *italic*, ***both***, ~~struck~~ and `SELECT 1` in a line.\n"
                           "A [safe link](https://example.com) and a [refused one](file:///etc/passwd)."),
            font, SystemColors::color(SystemColor::label, dark), dark);
        view->show();
        // The show, layout and paint events have to be handled before the grab below.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QImage image = view->grab().toImage();
        EXPECT_TRUE(hasColourNear(image, SystemColors::color(SystemColor::controlAccent, dark), 24)) << dark;
        // Samples the middle of the view 8 pixels above its lower edge, expected to be background;
        // a grey under 110 counts as dark.
        EXPECT_EQ(qGray(image.pixel(image.width() / 2, image.height() - 8)) < 110, dark) << dark;
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/markdown-inline-dark.png")
                                              : QStringLiteral("/markdown-inline-light.png"))));
    }
}

} // namespace
