/*
 * Resolves colour roles to concrete colours for a light and a dark appearance. Two parallel sets
 * of constant arrays hold packed values, and table picks a set by the dark flag; the enum lookups
 * then use the role's own value as the array index, with no search. The compile-time order checks
 * back that indexing. Palette rows are instead walked in sequence to fill a QPalette. The current
 * overloads take the flag from a widget through AppearanceService, while connection and database
 * colours take no flag.
 */
#include "ui/kit/SystemColors.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/ConnectionColors.h"

#include <array>
#include <span>

namespace {

// One row type serves both role enums, so inDeclarationOrder can check either kind of table.
template <typename Role>
struct Named {
    // Read by the compile-time order check; the lookups go by position and take just rgba.
    Role role;
    QRgb rgba;
};

// A palette entry names its group and role outright, because these rows are not indexed. Their
// order still matters: a later row overwrites an earlier one for the same group and role.
struct PaletteColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QRgb rgba;
};

// Spans drop the array length from the type, so both appearances can share this struct. They own
// nothing and point at the namespace-level arrays, which last for the whole program.
struct AppearanceTable {
    std::span<const Named<SystemColor>> system;
    std::span<const Named<NamedTint>> tints;
    std::span<const PaletteColor> palette;
};

// Packs channels of 0 to 255, opaque unless an alpha is given. Alpha is a byte and not a
// percentage: 217 means 217/255, about 85 %, and 26 about 10 %. qRgba keeps the low eight bits of
// each argument, so 256 would wrap to 0.
constexpr QRgb rgb(int r, int g, int b, int a = 255)
{
    return qRgba(r, g, b, a);
}

constexpr QRgb white = rgb(255, 255, 255);

// A translucent colour laid over an opaque one, as it shows on the screen.
constexpr QRgb over(QRgb top, QRgb under)
{
    const int alpha = qAlpha(top);
    // Weights the two channels by alpha and its remainder; adding 127 before the integer division
    // rounds to nearest instead of down. For the dark approvalCardFill, black at alpha 64 over 30
    // gives (0 * 64 + 30 * 191 + 127) / 255 = 5857 / 255, which is 22 in each channel.
    const auto channel = [alpha](int upper, int lower) { return (upper * alpha + lower * (255 - alpha) + 127) / 255; };
    // No alpha is passed to rgb, so the result is opaque whatever alpha top had; the alpha of
    // under plays no part.
    return rgb(channel(qRed(top), qRed(under)), channel(qGreen(top), qGreen(under)), channel(qBlue(top), qBlue(under)));
}

// Lookups index the tables by role, so each table lists every role in declaration order.
template <typename Role, size_t N>
constexpr bool inDeclarationOrder(const std::array<Named<Role>, N> &table)
{
    // Row i must carry the role whose value is i. If the label and secondaryLabel rows were
    // swapped, row 0 would hold value 1, the function would return false and the static_assert
    // would stop the build.
    for (size_t i = 0; i < N; ++i)
        if (size_t(table[i].role) != i)
            return false;
    return true;
}

// Sets a colour in the active, inactive and disabled groups together, so a row with this group
// must come before a row that gives disabled its own colour for the same role.
constexpr QPalette::ColorGroup all = QPalette::All;
constexpr QPalette::ColorGroup disabled = QPalette::Disabled;

namespace light {
// Element type and count are deduced from the rows, so the rows must share one type. A new role
// needs a row at its enum position both here and in the dark table. The label roles are one black
// at falling strength, 217, 153, 115 and 26 (about 85, 60, 45 and 10 %), so text takes on some of
// the surface beneath it.
constexpr std::array system{
    Named<SystemColor>{SystemColor::label, rgb(0, 0, 0, 217)},
    Named<SystemColor>{SystemColor::secondaryLabel, rgb(0, 0, 0, 153)},
    Named<SystemColor>{SystemColor::tertiaryLabel, rgb(0, 0, 0, 115)},
    Named<SystemColor>{SystemColor::separator, rgb(0, 0, 0, 26)},
    Named<SystemColor>{SystemColor::windowBackground, rgb(0xec, 0xec, 0xec)},
    Named<SystemColor>{SystemColor::controlBackground, white},
    Named<SystemColor>{SystemColor::underPageBackground, rgb(0x96, 0x96, 0x96)},
    Named<SystemColor>{SystemColor::textBackground, white},
    Named<SystemColor>{SystemColor::control, white},
    Named<SystemColor>{SystemColor::controlAccent, rgb(0x00, 0x7a, 0xff)},
    Named<SystemColor>{SystemColor::selectedContentBackground, rgb(0x00, 0x64, 0xe1)},
    Named<SystemColor>{SystemColor::alternateSelectedControlText, white},
    Named<SystemColor>{SystemColor::systemOrange, rgb(0xff, 0x95, 0x00)},
    Named<SystemColor>{SystemColor::systemRed, rgb(0xff, 0x3b, 0x30)},
    Named<SystemColor>{SystemColor::systemGreen, rgb(0x28, 0xcd, 0x41)},
    Named<SystemColor>{SystemColor::systemBlue, rgb(0, 122, 255)},
    Named<SystemColor>{SystemColor::systemIndigo, rgb(88, 86, 214)},
    Named<SystemColor>{SystemColor::systemPink, rgb(255, 45, 85)},
    Named<SystemColor>{SystemColor::systemTeal, rgb(48, 176, 199)},
    Named<SystemColor>{SystemColor::systemPurple, rgb(175, 82, 222)},
    Named<SystemColor>{SystemColor::systemCyan, rgb(50, 173, 230)},
    Named<SystemColor>{SystemColor::systemMint, rgb(0, 199, 190)},
    Named<SystemColor>{SystemColor::secondarySystemFill, rgb(120, 120, 128, 41)},
    Named<SystemColor>{SystemColor::quaternaryLabel, rgb(0, 0, 0, 26)},
};
// Entries with a low alpha are veils for another surface: tabHoverFill is black at 10/255, about 4
// %, and slightly darkens what is under it. Painting such a tint twice over the same pixels gives
// a stronger colour than the number here suggests.
constexpr std::array tints{
    Named<NamedTint>{NamedTint::sidebarMaterial, rgb(0xe6, 0xe6, 0xe8)},
    Named<NamedTint>{NamedTint::windowBaseLayer, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::windowSheen, rgb(255, 255, 255, 20)},
    Named<NamedTint>{NamedTint::panelShadow, rgb(0, 0, 0, 26)},
    Named<NamedTint>{NamedTint::backgroundPanelFill, rgb(255, 255, 255, 220)},
    Named<NamedTint>{NamedTint::documentPanelFill, white},
    Named<NamedTint>{NamedTint::sidebarToggleHover, rgb(255, 255, 255, 204)},
    Named<NamedTint>{NamedTint::tabSelectedFill, rgb(255, 255, 255, 230)},
    Named<NamedTint>{NamedTint::tabHoverFill, rgb(0, 0, 0, 10)},
    Named<NamedTint>{NamedTint::appAccent, rgb(185, 85, 49)},
    Named<NamedTint>{NamedTint::modifiedCellBackground, rgb(255, 229, 153)},
    Named<NamedTint>{NamedTint::alternatingRowTint, rgb(0, 0, 0, 5)},
    Named<NamedTint>{NamedTint::tooltipBackground, rgb(0, 0, 0)},
    Named<NamedTint>{NamedTint::tooltipBorder, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::tooltipText, white},
    Named<NamedTint>{NamedTint::shortcutBadge, rgb(51, 51, 51)},
    Named<NamedTint>{NamedTint::thinMaterial, rgb(0xf6, 0xf6, 0xf6, 217)},
    Named<NamedTint>{NamedTint::white, white},
    Named<NamedTint>{NamedTint::black, rgb(0, 0, 0)},
    Named<NamedTint>{NamedTint::gray, rgb(142, 142, 147)},
    Named<NamedTint>{NamedTint::quickLookJsonKey, rgb(184, 105, 31)},
    Named<NamedTint>{NamedTint::quickLookJsonString, rgb(43, 143, 89)},
    Named<NamedTint>{NamedTint::newRowBackground, rgb(200, 230, 200)},
    Named<NamedTint>{NamedTint::documentCardFill, rgb(0xfd, 0xfd, 0xfd)},
    Named<NamedTint>{NamedTint::editorText, rgb(38, 38, 38)},
    Named<NamedTint>{NamedTint::editorComment, rgb(115, 128, 140)},
    Named<NamedTint>{NamedTint::editorString, rgb(194, 61, 41)},
    Named<NamedTint>{NamedTint::editorCharacter, rgb(36, 48, 207)},
    Named<NamedTint>{NamedTint::editorNumber, rgb(0, 13, 255)},
    Named<NamedTint>{NamedTint::editorIdentifier, rgb(59, 128, 138)},
    Named<NamedTint>{NamedTint::editorOperator, rgb(46, 13, 110)},
    Named<NamedTint>{NamedTint::editorKeyword, rgb(161, 71, 158)},
    Named<NamedTint>{NamedTint::editorSymbol, rgb(61, 33, 122)},
    Named<NamedTint>{NamedTint::editorType, rgb(10, 74, 117)},
    Named<NamedTint>{NamedTint::editorField, rgb(92, 38, 153)},
    Named<NamedTint>{NamedTint::editorCase, rgb(46, 13, 110)},
    Named<NamedTint>{NamedTint::editorBackground, rgb(255, 255, 255)},
    Named<NamedTint>{NamedTint::editorCurrentLine, rgb(237, 245, 255)},
    Named<NamedTint>{NamedTint::editorSelection, rgb(186, 214, 252)},
    Named<NamedTint>{NamedTint::editorCursor, rgb(0, 0, 0)},
    Named<NamedTint>{NamedTint::editorInvisibles, rgb(214, 214, 214)},
    Named<NamedTint>{NamedTint::messageLive, rgb(0, 255, 0)},
    Named<NamedTint>{NamedTint::messageError, rgb(255, 0, 0)},
    Named<NamedTint>{NamedTint::messageHole, rgb(255, 128, 0)},
    Named<NamedTint>{NamedTint::messageWarning, rgb(255, 255, 0)},
    Named<NamedTint>{NamedTint::messageInformational, rgb(0, 255, 255)},
    Named<NamedTint>{NamedTint::messageInvalidated, rgb(128, 128, 128)},
    Named<NamedTint>{NamedTint::gutterLineNumber, rgb(128, 128, 128, 128)},
    Named<NamedTint>{NamedTint::completionKeyword, rgb(102, 148, 242)},
    Named<NamedTint>{NamedTint::completionFunction, rgb(184, 117, 232)},
    Named<NamedTint>{NamedTint::completionTable, rgb(69, 179, 138)},
    Named<NamedTint>{NamedTint::completionSelection, rgb(0, 0, 0, 20)},
    Named<NamedTint>{NamedTint::completionPanel, white},
    Named<NamedTint>{NamedTint::completionBorder, rgb(0, 0, 0, 38)},
    Named<NamedTint>{NamedTint::completionDivider, rgb(0, 0, 0, 15)},
    Named<NamedTint>{NamedTint::markedForDeletionBackground, rgb(255, 0, 0, 77)},
    Named<NamedTint>{NamedTint::runningDivider, rgb(255, 128, 0)},
    Named<NamedTint>{NamedTint::dockerBlue, rgb(0x1d, 0x63, 0xed)},
    Named<NamedTint>{NamedTint::previewLightWindow, rgb(235, 235, 235)},
    Named<NamedTint>{NamedTint::previewLightBar, rgb(191, 191, 191)},
    Named<NamedTint>{NamedTint::previewLightPanel, rgb(255, 255, 255)},
    Named<NamedTint>{NamedTint::previewDarkWindow, rgb(38, 38, 38)},
    Named<NamedTint>{NamedTint::previewDarkBar, rgb(71, 71, 71)},
    Named<NamedTint>{NamedTint::previewDarkPanel, rgb(26, 26, 26)},
    Named<NamedTint>{NamedTint::windowCloseButton, rgb(255, 95, 87)},
    Named<NamedTint>{NamedTint::windowMinimizeButton, rgb(254, 188, 46)},
    Named<NamedTint>{NamedTint::windowZoomButton, rgb(40, 200, 64)},
    Named<NamedTint>{NamedTint::erdAccent, rgb(248, 148, 99)},
    Named<NamedTint>{NamedTint::canvasBackground, white},
    Named<NamedTint>{NamedTint::canvasGridDot, rgb(224, 224, 224)},
    Named<NamedTint>{NamedTint::erdCardBody, white},
    Named<NamedTint>{NamedTint::erdCardShadow, rgb(0, 0, 0, 51)},
    Named<NamedTint>{NamedTint::erdHeaderFill, rgb(249, 249, 249)},
    Named<NamedTint>{NamedTint::erdCardBorder, white},
    Named<NamedTint>{NamedTint::erdHeaderSeparator, rgb(230, 230, 230)},
    Named<NamedTint>{NamedTint::erdTitleText, rgb(26, 26, 26)},
    Named<NamedTint>{NamedTint::erdColumnText, rgb(38, 38, 38)},
    Named<NamedTint>{NamedTint::erdDataTypeText, rgb(140, 140, 140)},
    Named<NamedTint>{NamedTint::erdHoveredRow, rgb(0, 0, 0, 10)},
    Named<NamedTint>{NamedTint::chartEditorBorder, rgb(0, 0, 0, 20)},
    Named<NamedTint>{NamedTint::chartEditorTileHover, rgb(0, 0, 0, 8)},
    Named<NamedTint>{NamedTint::chartFilterPillBorder, rgb(0, 0, 0, 26)},
    Named<NamedTint>{NamedTint::notebookArtworkRing, rgb(0, 0, 0, 15)},
    Named<NamedTint>{NamedTint::notebookArtworkAxis, rgb(0, 0, 0, 38)},
    Named<NamedTint>{NamedTint::agentChipHover, rgb(0, 0, 0, 13)},
    Named<NamedTint>{NamedTint::agentHeaderButtonHover, rgb(0, 0, 0, 15)},
    Named<NamedTint>{NamedTint::agentSendIdleFill, rgb(0, 0, 0, 10)},
    Named<NamedTint>{NamedTint::agentComposerBorder, rgb(0, 0, 0, 26)},
    Named<NamedTint>{NamedTint::agentComposerFill, white},
    Named<NamedTint>{NamedTint::agentErrorFill, rgb(230, 51, 38, 15)},
    Named<NamedTint>{NamedTint::agentErrorIconPlate, rgb(230, 51, 38, 26)},
    Named<NamedTint>{NamedTint::agentErrorSymbol, rgb(217, 51, 38)},
    Named<NamedTint>{NamedTint::agentUserText, white},
    Named<NamedTint>{NamedTint::connectionPickerBorder, rgb(0, 0, 0, 20)},
    Named<NamedTint>{NamedTint::erdEdge, rgb(194, 194, 194)},
    Named<NamedTint>{NamedTint::erdEndMarker, white},
    Named<NamedTint>{NamedTint::erdPrimaryKey, rgb(255, 204, 0)},
    Named<NamedTint>{NamedTint::canvasPillFill, rgb(246, 246, 246, 235)},
    Named<NamedTint>{NamedTint::canvasPillBorder, white},
    Named<NamedTint>{NamedTint::canvasPillShadow, rgb(0, 0, 0, 13)},
    Named<NamedTint>{NamedTint::canvasLoadingVeil, rgb(255, 255, 255, 140)},
    Named<NamedTint>{NamedTint::successText, rgb(20, 96, 42)},
    Named<NamedTint>{NamedTint::cautionText, rgb(154, 74, 0)},
    Named<NamedTint>{NamedTint::successPlate, rgb(26, 110, 48)},
    Named<NamedTint>{NamedTint::failurePlate, rgb(196, 43, 34)},
    Named<NamedTint>{NamedTint::approvalCardFill, white},
};
// The disabled rows must stand last: placed earlier, they would be overwritten by the rows for all
// groups, and disabled text would look enabled. Several values repeat those in system with no link
// between them: Window equals windowBackground, Highlight equals selectedContentBackground, Link
// equals controlAccent and PlaceholderText equals tertiaryLabel. To keep them equal, change both
// places.
constexpr std::array palette{
    PaletteColor{all, QPalette::Window, rgb(0xec, 0xec, 0xec)},
    PaletteColor{all, QPalette::WindowText, rgb(0x1d, 0x1d, 0x1f)},
    PaletteColor{all, QPalette::Base, white},
    PaletteColor{all, QPalette::AlternateBase, rgb(0xf4, 0xf5, 0xf5)},
    PaletteColor{all, QPalette::Text, rgb(0x1d, 0x1d, 0x1f)},
    PaletteColor{all, QPalette::Button, rgb(0xfb, 0xfb, 0xfb)},
    PaletteColor{all, QPalette::ButtonText, rgb(0x1d, 0x1d, 0x1f)},
    PaletteColor{all, QPalette::Highlight, rgb(0x00, 0x64, 0xe1)},
    PaletteColor{all, QPalette::HighlightedText, white},
    PaletteColor{all, QPalette::ToolTipBase, white},
    PaletteColor{all, QPalette::ToolTipText, rgb(0x1d, 0x1d, 0x1f)},
    PaletteColor{all, QPalette::PlaceholderText, rgb(0, 0, 0, 115)},
    PaletteColor{all, QPalette::Link, rgb(0x00, 0x7a, 0xff)},
    PaletteColor{all, QPalette::Light, white},
    PaletteColor{all, QPalette::Midlight, rgb(0xf2, 0xf2, 0xf2)},
    PaletteColor{all, QPalette::Mid, rgb(0xc8, 0xc8, 0xc8)},
    PaletteColor{all, QPalette::Dark, rgb(0xa0, 0xa0, 0xa0)},
    PaletteColor{all, QPalette::Shadow, rgb(0x76, 0x76, 0x76)},
    PaletteColor{all, QPalette::BrightText, white},
    PaletteColor{disabled, QPalette::Text, rgb(0, 0, 0, 64)},
    PaletteColor{disabled, QPalette::WindowText, rgb(0, 0, 0, 64)},
    PaletteColor{disabled, QPalette::ButtonText, rgb(0, 0, 0, 64)},
};
// A misplaced row thus becomes a build error instead of a wrong colour on the screen. The palette
// array is left out because its position in the list carries no role.
static_assert(inDeclarationOrder(system) && inDeclarationOrder(tints));
} // namespace light

namespace dark {
// Two entries below depend on this: the controlBackground role and the approvalCardFill tint,
// which is blended over it. textBackground, editorBackground and QPalette::Base spell out the same
// grey themselves and do not follow a change made here.
constexpr QRgb controlBackground = rgb(0x1e, 0x1e, 0x1e);
// Follows the light table row for row, with the label roles turned to white. control is white at
// 64/255, about 25 %, where the light table has opaque white, so its look here depends on what is
// painted beneath it. secondarySystemFill keeps its grey but doubles its alpha from 41 to 82.
constexpr std::array system{
    Named<SystemColor>{SystemColor::label, rgb(255, 255, 255, 217)},
    Named<SystemColor>{SystemColor::secondaryLabel, rgb(255, 255, 255, 153)},
    Named<SystemColor>{SystemColor::tertiaryLabel, rgb(255, 255, 255, 102)},
    Named<SystemColor>{SystemColor::separator, rgb(255, 255, 255, 26)},
    Named<SystemColor>{SystemColor::windowBackground, rgb(0x32, 0x32, 0x32)},
    Named<SystemColor>{SystemColor::controlBackground, controlBackground},
    Named<SystemColor>{SystemColor::underPageBackground, rgb(0x28, 0x28, 0x28)},
    Named<SystemColor>{SystemColor::textBackground, rgb(0x1e, 0x1e, 0x1e)},
    Named<SystemColor>{SystemColor::control, rgb(255, 255, 255, 64)},
    Named<SystemColor>{SystemColor::controlAccent, rgb(0x0a, 0x84, 0xff)},
    Named<SystemColor>{SystemColor::selectedContentBackground, rgb(0x00, 0x58, 0xd0)},
    Named<SystemColor>{SystemColor::alternateSelectedControlText, white},
    Named<SystemColor>{SystemColor::systemOrange, rgb(0xff, 0x9f, 0x0a)},
    Named<SystemColor>{SystemColor::systemRed, rgb(0xff, 0x45, 0x3a)},
    Named<SystemColor>{SystemColor::systemGreen, rgb(0x30, 0xd1, 0x58)},
    Named<SystemColor>{SystemColor::systemBlue, rgb(10, 132, 255)},
    Named<SystemColor>{SystemColor::systemIndigo, rgb(94, 92, 230)},
    Named<SystemColor>{SystemColor::systemPink, rgb(255, 55, 95)},
    Named<SystemColor>{SystemColor::systemTeal, rgb(64, 200, 224)},
    Named<SystemColor>{SystemColor::systemPurple, rgb(191, 90, 242)},
    Named<SystemColor>{SystemColor::systemCyan, rgb(100, 210, 255)},
    Named<SystemColor>{SystemColor::systemMint, rgb(99, 230, 226)},
    Named<SystemColor>{SystemColor::secondarySystemFill, rgb(120, 120, 128, 82)},
    Named<SystemColor>{SystemColor::quaternaryLabel, rgb(255, 255, 255, 26)},
};
// A lookup reads one table and has no fallback to the other, so tints alike in both appearances,
// such as dockerBlue, the window buttons and the preview colours, are written out again and take
// two edits to change. Hover tints such as tabHoverFill and erdHoveredRow turn from black to
// white, since a black veil would hardly show on dark ground. documentPanelFill and
// editorBackground, opaque in light, are translucent here and let the surface behind them show.
constexpr std::array tints{
    Named<NamedTint>{NamedTint::sidebarMaterial, rgb(0x2b, 0x2b, 0x2d)},
    // Under-page background at 80 %.
    Named<NamedTint>{NamedTint::windowBaseLayer, rgb(0x28, 0x28, 0x28, 204)},
    Named<NamedTint>{NamedTint::windowSheen, rgb(255, 255, 255, 20)},
    Named<NamedTint>{NamedTint::panelShadow, rgb(0, 0, 0, 26)},
    Named<NamedTint>{NamedTint::backgroundPanelFill, rgb(0, 0, 0, 64)},
    Named<NamedTint>{NamedTint::documentPanelFill, rgb(0, 0, 0, 64)},
    Named<NamedTint>{NamedTint::sidebarToggleHover, rgb(255, 255, 255, 30)},
    Named<NamedTint>{NamedTint::tabSelectedFill, rgb(255, 255, 255, 31)},
    Named<NamedTint>{NamedTint::tabHoverFill, rgb(255, 255, 255, 15)},
    Named<NamedTint>{NamedTint::appAccent, rgb(229, 126, 82)},
    Named<NamedTint>{NamedTint::modifiedCellBackground, rgb(124, 89, 44)},
    Named<NamedTint>{NamedTint::alternatingRowTint, rgb(255, 255, 255, 5)},
    Named<NamedTint>{NamedTint::tooltipBackground, rgb(0, 0, 0)},
    Named<NamedTint>{NamedTint::tooltipBorder, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::tooltipText, white},
    Named<NamedTint>{NamedTint::shortcutBadge, rgb(51, 51, 51)},
    Named<NamedTint>{NamedTint::thinMaterial, rgb(0x2c, 0x2c, 0x2e, 217)},
    Named<NamedTint>{NamedTint::white, white},
    Named<NamedTint>{NamedTint::black, rgb(0, 0, 0)},
    Named<NamedTint>{NamedTint::gray, rgb(142, 142, 147)},
    Named<NamedTint>{NamedTint::quickLookJsonKey, rgb(224, 163, 87)},
    Named<NamedTint>{NamedTint::quickLookJsonString, rgb(94, 189, 128)},
    Named<NamedTint>{NamedTint::newRowBackground, rgb(44, 89, 60)},
    Named<NamedTint>{NamedTint::documentCardFill, rgb(0, 0, 0, 64)},
    Named<NamedTint>{NamedTint::editorText, rgb(235, 235, 242)},
    Named<NamedTint>{NamedTint::editorComment, rgb(140, 153, 166)},
    Named<NamedTint>{NamedTint::editorString, rgb(255, 166, 79)},
    Named<NamedTint>{NamedTint::editorCharacter, rgb(242, 217, 117)},
    Named<NamedTint>{NamedTint::editorNumber, rgb(219, 191, 120)},
    Named<NamedTint>{NamedTint::editorIdentifier, rgb(115, 235, 194)},
    Named<NamedTint>{NamedTint::editorOperator, rgb(179, 255, 224)},
    Named<NamedTint>{NamedTint::editorKeyword, rgb(255, 112, 148)},
    Named<NamedTint>{NamedTint::editorSymbol, rgb(204, 204, 212)},
    Named<NamedTint>{NamedTint::editorType, rgb(102, 217, 255)},
    Named<NamedTint>{NamedTint::editorField, rgb(189, 135, 255)},
    Named<NamedTint>{NamedTint::editorCase, rgb(230, 194, 255)},
    Named<NamedTint>{NamedTint::editorBackground, rgb(0x1e, 0x1e, 0x1e, 77)},
    Named<NamedTint>{NamedTint::editorCurrentLine, rgb(0, 0, 0, 77)},
    Named<NamedTint>{NamedTint::editorSelection, rgb(77, 92, 115, 128)},
    Named<NamedTint>{NamedTint::editorCursor, rgb(255, 255, 255)},
    Named<NamedTint>{NamedTint::editorInvisibles, rgb(102, 115, 128)},
    Named<NamedTint>{NamedTint::messageLive, rgb(0, 255, 0)},
    Named<NamedTint>{NamedTint::messageError, rgb(255, 0, 0)},
    Named<NamedTint>{NamedTint::messageHole, rgb(255, 128, 0)},
    Named<NamedTint>{NamedTint::messageWarning, rgb(255, 255, 0)},
    Named<NamedTint>{NamedTint::messageInformational, rgb(0, 255, 255)},
    Named<NamedTint>{NamedTint::messageInvalidated, rgb(128, 128, 128)},
    Named<NamedTint>{NamedTint::gutterLineNumber, rgb(128, 128, 128, 128)},
    Named<NamedTint>{NamedTint::completionKeyword, rgb(102, 148, 242)},
    Named<NamedTint>{NamedTint::completionFunction, rgb(184, 117, 232)},
    Named<NamedTint>{NamedTint::completionTable, rgb(69, 179, 138)},
    Named<NamedTint>{NamedTint::completionSelection, rgb(255, 255, 255, 46)},
    Named<NamedTint>{NamedTint::completionPanel, rgb(36, 36, 36)},
    Named<NamedTint>{NamedTint::completionBorder, rgb(255, 255, 255, 36)},
    Named<NamedTint>{NamedTint::completionDivider, rgb(0, 0, 0, 15)},
    Named<NamedTint>{NamedTint::markedForDeletionBackground, rgb(255, 0, 0, 77)},
    Named<NamedTint>{NamedTint::runningDivider, rgb(255, 128, 0)},
    Named<NamedTint>{NamedTint::dockerBlue, rgb(0x1d, 0x63, 0xed)},
    Named<NamedTint>{NamedTint::previewLightWindow, rgb(235, 235, 235)},
    Named<NamedTint>{NamedTint::previewLightBar, rgb(191, 191, 191)},
    Named<NamedTint>{NamedTint::previewLightPanel, rgb(255, 255, 255)},
    Named<NamedTint>{NamedTint::previewDarkWindow, rgb(38, 38, 38)},
    Named<NamedTint>{NamedTint::previewDarkBar, rgb(71, 71, 71)},
    Named<NamedTint>{NamedTint::previewDarkPanel, rgb(26, 26, 26)},
    Named<NamedTint>{NamedTint::windowCloseButton, rgb(255, 95, 87)},
    Named<NamedTint>{NamedTint::windowMinimizeButton, rgb(254, 188, 46)},
    Named<NamedTint>{NamedTint::windowZoomButton, rgb(40, 200, 64)},
    Named<NamedTint>{NamedTint::erdAccent, rgb(248, 148, 99)},
    // Black at 30 %: what lies behind the canvas shows through.
    Named<NamedTint>{NamedTint::canvasBackground, rgb(0, 0, 0, 77)},
    Named<NamedTint>{NamedTint::canvasGridDot, rgb(46, 46, 46)},
    Named<NamedTint>{NamedTint::erdCardBody, rgb(29, 29, 29)},
    Named<NamedTint>{NamedTint::erdCardShadow, rgb(0, 0, 0, 102)},
    Named<NamedTint>{NamedTint::erdHeaderFill, rgb(51, 51, 51)},
    Named<NamedTint>{NamedTint::erdCardBorder, rgb(66, 66, 66)},
    Named<NamedTint>{NamedTint::erdHeaderSeparator, rgb(66, 66, 66)},
    Named<NamedTint>{NamedTint::erdTitleText, white},
    Named<NamedTint>{NamedTint::erdColumnText, white},
    Named<NamedTint>{NamedTint::erdDataTypeText, rgb(107, 107, 107)},
    Named<NamedTint>{NamedTint::erdHoveredRow, rgb(255, 255, 255, 15)},
    Named<NamedTint>{NamedTint::chartEditorBorder, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::chartEditorTileHover, rgb(255, 255, 255, 15)},
    Named<NamedTint>{NamedTint::chartFilterPillBorder, rgb(255, 255, 255, 31)},
    Named<NamedTint>{NamedTint::notebookArtworkRing, rgb(255, 255, 255, 20)},
    Named<NamedTint>{NamedTint::notebookArtworkAxis, rgb(255, 255, 255, 51)},
    Named<NamedTint>{NamedTint::agentChipHover, rgb(255, 255, 255, 20)},
    Named<NamedTint>{NamedTint::agentHeaderButtonHover, rgb(255, 255, 255, 20)},
    Named<NamedTint>{NamedTint::agentSendIdleFill, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::agentComposerBorder, rgb(0, 0, 0, 26)},
    Named<NamedTint>{NamedTint::agentComposerFill, rgb(0, 0, 0, 64)},
    Named<NamedTint>{NamedTint::agentErrorFill, rgb(255, 89, 77, 20)},
    Named<NamedTint>{NamedTint::agentErrorIconPlate, rgb(255, 89, 77, 38)},
    Named<NamedTint>{NamedTint::agentErrorSymbol, rgb(255, 115, 102)},
    Named<NamedTint>{NamedTint::agentUserText, white},
    Named<NamedTint>{NamedTint::connectionPickerBorder, rgb(255, 255, 255, 25)},
    Named<NamedTint>{NamedTint::erdEdge, rgb(82, 82, 82)},
    // The window background taken 30 % toward black.
    Named<NamedTint>{NamedTint::erdEndMarker, rgb(35, 35, 35)},
    Named<NamedTint>{NamedTint::erdPrimaryKey, rgb(255, 214, 10)},
    Named<NamedTint>{NamedTint::canvasPillFill, rgb(40, 40, 42, 235)},
    Named<NamedTint>{NamedTint::canvasPillBorder, rgb(255, 255, 255, 26)},
    Named<NamedTint>{NamedTint::canvasPillShadow, rgb(0, 0, 0, 13)},
    Named<NamedTint>{NamedTint::canvasLoadingVeil, rgb(0, 0, 0, 90)},
    Named<NamedTint>{NamedTint::successText, rgb(0x30, 0xd1, 0x58)},
    Named<NamedTint>{NamedTint::cautionText, rgb(0xff, 0x9f, 0x0a)},
    Named<NamedTint>{NamedTint::successPlate, rgb(26, 110, 48)},
    Named<NamedTint>{NamedTint::failurePlate, rgb(196, 43, 34)},
    // Black at a quarter over the side panel's ground.
    Named<NamedTint>{NamedTint::approvalCardFill, over(rgb(0, 0, 0, 64), controlBackground)},
};
// The disabled rows come last here for the same reason as in light. Window (0x2a, 0x2a, 0x2c) is
// not the windowBackground role (0x32 in each channel), so in dark the two are not
// interchangeable, while Highlight and Link do repeat their system roles.
constexpr std::array palette{
    PaletteColor{all, QPalette::Window, rgb(0x2a, 0x2a, 0x2c)},
    PaletteColor{all, QPalette::WindowText, rgb(0xf2, 0xf2, 0xf7)},
    PaletteColor{all, QPalette::Base, rgb(0x1e, 0x1e, 0x1e)},
    PaletteColor{all, QPalette::AlternateBase, rgb(0x26, 0x26, 0x28)},
    PaletteColor{all, QPalette::Text, rgb(0xf2, 0xf2, 0xf7)},
    PaletteColor{all, QPalette::Button, rgb(0x3a, 0x3a, 0x3c)},
    PaletteColor{all, QPalette::ButtonText, rgb(0xf2, 0xf2, 0xf7)},
    PaletteColor{all, QPalette::Highlight, rgb(0x00, 0x58, 0xd0)},
    PaletteColor{all, QPalette::HighlightedText, white},
    PaletteColor{all, QPalette::ToolTipBase, rgb(0x3a, 0x3a, 0x3c)},
    PaletteColor{all, QPalette::ToolTipText, rgb(0xf2, 0xf2, 0xf7)},
    PaletteColor{all, QPalette::PlaceholderText, rgb(255, 255, 255, 102)},
    PaletteColor{all, QPalette::Link, rgb(0x0a, 0x84, 0xff)},
    PaletteColor{all, QPalette::Light, rgb(0x4a, 0x4a, 0x4c)},
    PaletteColor{all, QPalette::Midlight, rgb(0x40, 0x40, 0x42)},
    PaletteColor{all, QPalette::Mid, rgb(0x48, 0x48, 0x4a)},
    PaletteColor{all, QPalette::Dark, rgb(0x1c, 0x1c, 0x1e)},
    PaletteColor{all, QPalette::Shadow, rgb(0, 0, 0)},
    PaletteColor{all, QPalette::BrightText, white},
    PaletteColor{disabled, QPalette::Text, rgb(255, 255, 255, 64)},
    PaletteColor{disabled, QPalette::WindowText, rgb(255, 255, 255, 64)},
    PaletteColor{disabled, QPalette::ButtonText, rgb(255, 255, 255, 64)},
};
// The dark arrays need their own check: the light one passing says nothing about the row order
// here.
static_assert(inDeclarationOrder(system) && inDeclarationOrder(tints));
} // namespace dark

constexpr AppearanceTable lightTable{light::system, light::tints, light::palette};
constexpr AppearanceTable darkTable{dark::system, dark::tints, dark::palette};

// The one place where the dark flag chooses between the two sets. Both are namespace constants, so
// the reference stays valid for the whole program.
const AppearanceTable &table(bool dark)
{
    return dark ? darkTable : lightTable;
}


} // namespace

// The role's value is the row number: label has value 0 and reads the first row. The role must
// therefore be a declared enumerator with a row in both tables.
QColor SystemColors::color(SystemColor role, bool dark)
{
    // fromRgba carries the alpha over; the QColor constructor that takes a QRgb ignores it and
    // would turn translucent labels opaque.
    return QColor::fromRgba(table(dark).system[size_t(role)].rgba);
}

// The enum type selects this overload, so a tint and a system role with the same number read
// different arrays.
QColor SystemColors::color(NamedTint tint, bool dark)
{
    return QColor::fromRgba(table(dark).tints[size_t(tint)].rgba);
}

QPalette SystemColors::palette(bool dark)
{
    // Roles without a row keep what a default-constructed QPalette gives them.
    QPalette result;
    // Applied top to bottom, with later rows winning: Text is first set for all groups, then its
    // disabled row replaces it in that group alone.
    for (const PaletteColor &entry : table(dark).palette)
        result.setColor(entry.group, entry.role, QColor::fromRgba(entry.rgba));
    return result;
}

QColor SystemColors::color(const ColorRole &role, bool dark)
{
    // The auto parameter keeps the static type of the held value, so overload resolution finds the
    // matching lookup: a SystemColor goes to the system array, a NamedTint to tints.
    return std::visit([dark](auto value) { return color(value, dark); }, role);
}

QColor SystemColors::connectionColor(ConnectionColor color)
{
    return ConnectionColors::color(color);
}

// These colours are opaque and the same in light and dark, so contrast depends on the ground: the
// sqlite blue is dark, the mongodb green bright.
QColor SystemColors::databaseTypeColor(DatabaseType type)
{
    // With no default case, a compiler that warns about unhandled enumerators points here when a
    // kind is added.
    switch (type) {
    case DatabaseType::postgres: return QColor::fromRgb(0x33, 0x67, 0x91);
    case DatabaseType::mongodb: return QColor::fromRgb(0x00, 0xed, 0x64);
    case DatabaseType::sqlite: return QColor::fromRgb(0x00, 0x3b, 0x57);
    case DatabaseType::mysql: return QColor::fromRgb(0x00, 0x54, 0x6b);
    case DatabaseType::convex: return QColor::fromRgb(0x8d, 0x26, 0x76);
    case DatabaseType::supabase: return QColor::fromRgb(0x3e, 0xcf, 0x8e);
    }
    // Reached by a value that matches no case; the default QColor is invalid, which a caller can
    // test with isValid.
    return {};
}

// Blends linearly, channel by channel and alpha included. A t of 0 or less gives from, a t of 1 or
// more gives to.
QColor SystemColors::mix(const QColor &from, const QColor &to, qreal t)
{
    // The ends return the given colour untouched, so a finished fade shows exactly that colour,
    // with no rounding from the float arithmetic.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    // A fully transparent end borrows the other end's red, green and blue, so the fade changes
    // just the opacity. From transparent black to opaque red at t = 0.25, the result is pure red
    // at 25 % opacity; blending the raw channels would give a dark red at that opacity.
    const QColor a = from.alpha() == 0 ? QColor(to.red(), to.green(), to.blue(), 0) : from;
    // Tests the original arguments and not a, so two transparent ends merely trade channels while
    // alpha stays 0 and nothing shows.
    const QColor b = to.alpha() == 0 ? QColor(from.red(), from.green(), from.blue(), 0) : to;
    const auto blend = [t](qreal x, qreal y) { return x + (y - x) * t; };
    // The blend runs in qreal and is narrowed explicitly to float. With t strictly between 0 and 1
    // here, each result lies between its two inputs and so within 0..1.
    return QColor::fromRgbF(float(blend(a.redF(), b.redF())), float(blend(a.greenF(), b.greenF())),
                            float(blend(a.blueF(), b.blueF())), float(blend(a.alphaF(), b.alphaF())));
}

// Scales the alpha the colour already has instead of replacing it, so translucent roles keep their
// relative strength: a label at 0.85 with opacity 0.5 ends near 0.425. The opacity should be
// within 0..1. The parameter is a copy, so the caller's colour stays as it was.
QColor SystemColors::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Asks for the widget's appearance on each call and stores nothing, so paint code should call this
// at each repaint; a QColor kept by the caller does not follow a switch between light and dark.
QColor SystemColors::current(SystemColor role, const QWidget *widget)
{
    return color(role, AppearanceService::isDarkFor(widget));
}

QColor SystemColors::current(NamedTint tint, const QWidget *widget)
{
    return color(tint, AppearanceService::isDarkFor(widget));
}

QString SystemColors::styleSheetValue(const QColor &color)
{
    // Red, green and blue go in as 0..255 but alpha as a fraction, so opaque white becomes
    // rgba(255,255,255,1). Plain markers format numbers in the C locale, so the fraction has a
    // point; a comma would read as another argument.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}
