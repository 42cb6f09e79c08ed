#pragma once

#include <QColor>

// The colours of a notebook tab's own surfaces and controls. The accent comes from the system
// colours; the status colours are the workspace's.
class NotebookColors {
public:
    // The rounded card of the main pane.
    static QColor cardBackground(bool dark);
    static QColor cardShadow();

    // The empty-state prompt: its input box, the BETA tag and the send and connection buttons.
    static QColor inputContainerFill(bool dark);
    static QColor inputContainerBorder(bool dark);
    static QColor inputContainerShadow();
    static QColor betaTagFill(bool dark);
    static QColor betaTagBorder(bool dark);
    static QColor sendButtonFill(bool dark, bool active, bool hovering);
    static QColor sendButtonIcon(bool dark, bool active);
    static QColor connectionButtonHover(bool dark);

    // The toolbar: the faint fill of its buttons at rest and under the pointer, the tint over
    // scrolled content, and the classic segment control's track and highlight.
    static QColor toolbarButtonFill(bool dark, bool hovering);
    static QColor toolbarTint(bool dark);
    static QColor segmentTrack(bool dark);
    static QColor segmentHighlight(bool dark);
    static QColor segmentHighlightShadow();
    // The accent plate of primary buttons, slightly translucent under the pointer.
    static QColor accentPlate(bool dark, bool hovering);
};
