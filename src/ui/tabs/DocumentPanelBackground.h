#pragma once

class QWidget;

// The rounded fill behind a document tab's content, with a hairline shadow around the empty page.
void paintDocumentPanelBackground(QWidget *widget, bool withShadow);
