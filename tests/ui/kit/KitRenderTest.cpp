/*
 * Puts samples of the kit's widgets on one page, renders the page in light and in dark, and saves
 * both pictures as PNG files to look at. The automatic checks are coarse: enough different colours
 * and a background of the right brightness. Drawing helpers that are not widgets are painted by a
 * small widget of their own. The appearance mode has to be set before the page is built, because
 * the buttons' accent colour is chosen during construction.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/ColumnTypeSymbol.h"
#include "ui/kit/ConfettiView.h"
#include "ui/kit/EnvironmentMenuLabel.h"
#include "ui/kit/FilterTextField.h"
#include "ui/kit/FloatingPanel.h"
#include "ui/kit/GlassBackground.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TooltipContentView.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Glass in both shapes, the fallback border, and a row of column-type symbols.
class GlassAndSymbols : public QWidget {
public:
    // Room for twelve symbols 22 apart: the last starts at 4 + 11 × 22 = 246. The widest row is
    // the shapes, ending at 384.5.
    GlassAndSymbols() { setFixedSize(420, 90); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Asked on each paint, so the drawing follows the appearance in force at that moment.
        const bool dark = AppearanceService::isDarkFor(this);
        GlassBackgroundStyle{16}.paint(painter, QRectF(4, 4, 120, 50), dark);
        GlassBackgroundStyleRoundedTop{}.paint(painter, QRectF(134, 4, 120, 50), dark);
        QPainterPath outline;
        // The half-pixel offsets centre the one-pixel border on whole pixels; at integer
        // coordinates it would straddle two and blur.
        outline.addRoundedRect(QRectF(264.5, 4.5, 120, 50), 10, 10);
        GlassFallbackBorder{outline, SystemColors::color(SystemColor::separator, dark), 1}.paint(painter);
        int x = 4;
        for (const char *type : {"text", "integer", "numeric", "enum", "boolean", "timestamp", "time", "uuid", "jsonb",
                                 "array", "bytea", "geometry"}) {
            const ColumnTypeSymbol symbol = columnTypeSymbolName(QString::fromLatin1(type));
            // The device pixel ratio is passed along so the symbol can be rendered for the density
            // of the screen it is drawn on.
            painter.drawPixmap(x, 66, SymbolImage::pixmap(symbol.symbolName, int(symbol.height),
                                                          SystemColors::color(SystemColor::secondaryLabel, dark),
                                                          devicePixelRatioF()));
            x += 22;
        }
    }
};

// Returns a page without a parent, which the caller must delete; the widgets placed in its grid
// are deleted with it.
QWidget *gallery()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    grid->setSpacing(10);
    // Each index is cast to a ButtonStyle below, so the entries must follow the enum's order. A
    // style inserted in the middle of the enum needs a label at the same place here, or the later
    // labels sit on the wrong buttons.
    const QStringList names = {
        "Sidebar", "Action", "Workspace", "AI Back", "Primary", "Filter Submit", "", "Secondary", "Dropdown",
        "Outline", "", "Hover", "Cancel", "Save", "Compact Menu", "Compact Primary", "Choose File", "Run", "Dismiss",
    };
    for (int i = 0; i < names.size(); ++i) {
        auto *button = new StyledButton(ButtonStyle(i), names[i]);
        ButtonStyleParameters parameters;
        parameters.padding = QMarginsF(8, 4, 8, 4);
        parameters.cornerRadius = 6;
        // The first two styles are shown in their active state, the others at rest.
        parameters.isActive = i == 0 || i == 1;
        parameters.backgroundColor = SystemColors::color(NamedTint::appAccent, AppearanceService::isDarkFor(page));
        button->setStyleParameters(parameters);
        if (ButtonStyle(i) == ButtonStyle::HoverActionButtonStyle || ButtonStyle(i) == ButtonStyle::ChatSendButtonStyle)
            button->setSymbolName(QStringLiteral("plus"));
        // Four to a row: the 19 buttons end with index 18 at row 4, column 2. That leaves column 3
        // free for the disabled button below, so a twentieth name would land on top of it.
        grid->addWidget(button, i / 4, i % 4);
    }
    auto *disabled = new StyledButton(ButtonStyle::PrimaryButtonStyle, QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    grid->addWidget(disabled, 4, 3);
    grid->addWidget(new DeleteActionButton(42, false, {}), 5, 0);
    grid->addWidget(new UpdateActionButton(3, false, {}), 5, 1);
    grid->addWidget(new DeleteActionButton(42, true, {}), 5, 2);
    grid->addWidget(makeSheetChromeButton(QStringLiteral("xmark"), {}), 5, 3);
    auto *island = new ToolbarIsland;
    for (const char *symbol : {"plus", "trash", "arrow.clockwise"})
        island->contentLayout()->addWidget(makeToolbarIconButton(QString::fromLatin1(symbol), {}));
    grid->addWidget(island, 6, 0);
    auto *environment = new EnvironmentMenuLabel;
    environment->setTitle(QStringLiteral("production"), false);
    grid->addWidget(environment, 6, 1);
    auto *loading = new EnvironmentMenuLabel;
    loading->setTitle(QStringLiteral("staging"), true);
    grid->addWidget(loading, 6, 2);
    auto *filter = new FilterTextField;
    filter->setPlaceholderText(QStringLiteral("Filter"));
    grid->addWidget(filter, 6, 3);
    grid->addWidget(new TooltipContentView(QStringLiteral("Save Changes"),
                                           KeyboardShortcut{{KeyboardModifier::command(), KeyboardModifier::shift()},
                                                            QStringLiteral("S")}),
                    7, 0, 1, 2);
    grid->addWidget(new TooltipContentView(QStringLiteral("Refresh"), std::nullopt), 7, 2);
    grid->addWidget(new SoftSeparator, 8, 0, 1, 4);
    grid->addWidget(new GlassAndSymbols, 9, 0, 1, 4);
    auto *confetti = new ConfettiView({QColor(0xe5, 0x48, 0x4d), QColor(0x2f, 0x7c, 0xf6), QColor(0xf2, 0xc9, 0x2c)},
                                      0.8f, ConfettiViewStyle::small);
    confetti->setFixedSize(420, 80);
    // A fixed seed and a clock set by hand keep the particles the same from one run to the next.
    confetti->setRandomSeed(3);
    // The view's frame timer reads the clock for as long as the page shows, after this returns.
    const auto now = std::make_shared<qint64>(0);
    confetti->setClock([now] { return *now; });
    // The burst starts while the clock still reads 0, so moving it to 4000 afterwards shows the
    // view four seconds in. Starting it later would show a burst of age zero.
    confetti->setActive(true);
    *now = 4000;
    confetti->advanceTo(*now);
    grid->addWidget(confetti, 10, 0, 1, 4);
    return page;
}

TEST(KitRender, WidgetsInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        // Built anew for each mode, and before the page, so that the page is destroyed while the
        // service still exists.
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        std::unique_ptr<QWidget> page(gallery());
        // At least 640 wide; the zero height leaves the hint's own height in force.
        page->resize(page->sizeHint().expandedTo(QSize(640, 0)));
        page->show();
        // Several rounds, because handling one event, such as a layout request, can post others
        // that must be done before the grab.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QImage image = page->grab().toImage();
        QSet<QRgb> colours;
        // Every fourth pixel in both directions, a sixteenth of the picture, is enough to count
        // colours.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        // A page that failed to draw would hold one colour or very few.
        EXPECT_GT(colours.size(), 20) << dark;
        // The pixel lies near the corner, on the page's own background. Its grey level must be
        // under 110 in dark mode and at least 110 in light mode.
        EXPECT_EQ(qGray(image.pixel(2, 2)) < 110, dark) << "the window follows the appearance";
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/kit-dark.png") : QStringLiteral("/kit-light.png"))));
    }
}

} // namespace
