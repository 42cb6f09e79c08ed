#pragma once

#include "model/ConnectionColor.h"
#include "model/DatabaseType.h"

#include <QColor>
#include <QPalette>

#include <variant>

class QWidget;

// The system colours the interface names.
enum class SystemColor {
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    windowBackground,
    controlBackground,
    underPageBackground,
    textBackground,
    control,
    controlAccent,
    selectedContentBackground,
    alternateSelectedControlText,
    systemOrange,
    systemRed,
    systemGreen,
    systemBlue,
    systemIndigo,
    systemPink,
    systemTeal,
    systemPurple,
    systemCyan,
    systemMint,
    secondarySystemFill,
    quaternaryLabel,
};

// The application's own tints for its surfaces.
enum class NamedTint {
    sidebarMaterial,
    windowBaseLayer,
    windowSheen,
    panelShadow,
    backgroundPanelFill,
    documentPanelFill,
    sidebarToggleHover,
    tabSelectedFill,
    tabHoverFill,
    // The application's accent colour.
    appAccent,
    // Data grid: a cell holding an unsaved change, and the tint of alternate rows.
    modifiedCellBackground,
    alternatingRowTint,
    // Tooltips look the same in both appearances.
    tooltipBackground,
    tooltipBorder,
    tooltipText,
    shortcutBadge,
    // The translucent fill that stands in for the thin material.
    thinMaterial,
    // Plain colours the styles mix with opacities.
    white,
    black,
    gray,
    // Quick Look's JSON: object keys and the other strings.
    quickLookJsonKey,
    quickLookJsonString,
    // Schema grids: a pending new column or index.
    newRowBackground,
    // The fill of a document card.
    documentCardFill,
    // The code editor's standard themes, in the order of Theme::Colour.
    editorText,
    editorComment,
    editorString,
    editorCharacter,
    editorNumber,
    editorIdentifier,
    editorOperator,
    editorKeyword,
    editorSymbol,
    editorType,
    editorField,
    editorCase,
    editorBackground,
    editorCurrentLine,
    editorSelection,
    editorCursor,
    editorInvisibles,
    // Code editor messages by kind; an invalidated message is gray.
    messageLive,
    messageError,
    messageHole,
    messageWarning,
    messageInformational,
    messageInvalidated,
    gutterLineNumber,
    // The completion list: kind badges, the selected row, the panel and its divider.
    completionKeyword,
    completionFunction,
    completionTable,
    completionSelection,
    completionPanel,
    completionBorder,
    completionDivider,
    // Schema grids: a row marked for deletion.
    markedForDeletionBackground,
    // The SQL editor's divider while a query runs.
    runningDivider,
    // The Docker logo's blue.
    dockerBlue,
    // The miniature windows of the appearance tiles: the same in both appearances, since each
    // shows one appearance.
    previewLightWindow,
    previewLightBar,
    previewLightPanel,
    previewDarkWindow,
    previewDarkBar,
    previewDarkPanel,
    windowCloseButton,
    windowMinimizeButton,
    windowZoomButton,
    // The schema canvas: its one selection colour, the background and dots, the table cards,
    // the edges and the floating pills.
    erdAccent,
    canvasBackground,
    canvasGridDot,
    erdCardBody,
    erdCardShadow,
    erdHeaderFill,
    erdCardBorder,
    erdHeaderSeparator,
    erdTitleText,
    erdColumnText,
    erdDataTypeText,
    erdHoveredRow,
    // The chart editor's bordered controls (type tiles, column chips), and a type tile's hover fill.
    chartEditorBorder,
    chartEditorTileHover,
    // A chart filter pill's border.
    chartFilterPillBorder,
    // The chart editor's empty-state artwork: its ring and its axes.
    notebookArtworkRing,
    notebookArtworkAxis,
    // The agent chat: the connection chip's and the header buttons' hover fills, the send
    // button's idle plate, and the composer's border and fill.
    agentChipHover,
    agentHeaderButtonHover,
    agentSendIdleFill,
    agentComposerBorder,
    agentComposerFill,
    // The agent chat's error banner: its plate, its symbol's plate and the symbol; and the text of
    // the user's message on the accent.
    agentErrorFill,
    agentErrorIconPlate,
    agentErrorSymbol,
    agentUserText,
    // The chart editor's source picker border.
    connectionPickerBorder,
    erdEdge,
    erdEndMarker,
    erdPrimaryKey,
    canvasPillFill,
    canvasPillBorder,
    canvasPillShadow,
    canvasLoadingVeil,
    // Status text in green (done, connected) and orange (under way): the system greens and
    // oranges are too light to read as text on a light surface.
    successText,
    cautionText,
    // Green and red plates under white text (a test's outcome): the system green and red are too
    // light under it.
    successPlate,
    failurePlate,
    // The approval card's ground: opaque, in the colour its veil gives over the side panel, so that
    // nothing under the card shows through it.
    approvalCardFill,
};

// Either kind of colour, for controls whose tint a caller picks.
using ColorRole = std::variant<SystemColor, NamedTint>;

// Every colour value of the interface comes from here: one table per appearance builds the
// palette, the system colours and the named tints. Views read them at paint time or again on
// "appAppearanceDidChange".
class SystemColors {
public:
    static QColor color(SystemColor role, bool dark);
    static QColor color(NamedTint tint, bool dark);
    static QColor color(const ColorRole &role, bool dark);
    static QPalette palette(bool dark);
    // Connection colour tags look the same in both appearances.
    static QColor connectionColor(ConnectionColor color);
    // Each database kind's brand colour, the same in both appearances.
    static QColor databaseTypeColor(DatabaseType type);

    // The colour with its opacity multiplied by the given factor.
    static QColor withOpacity(QColor color, qreal opacity);
    // The colour as a style sheet value.
    static QString styleSheetValue(const QColor &color);
    // The colour a fraction t (0..1) of the way from one colour to another; a transparent end takes
    // the other end's colour, so fades do not pass through black.
    static QColor mix(const QColor &from, const QColor &to, qreal t);

    // Resolved for the appearance the widget is shown in (see AppearanceService::isDarkFor).
    static QColor current(SystemColor role, const QWidget *widget);
    static QColor current(NamedTint tint, const QWidget *widget);
};
