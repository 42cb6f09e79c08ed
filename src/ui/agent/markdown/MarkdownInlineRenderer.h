#pragma once

// Inline markup of one answer block (links, bold italic, bold, italic, strikethrough, inline
// code) written into a document with character formats; the text never passes through HTML.

#include <QString>

class QColor;
class QFont;
class QTextBlockFormat;
class QTextCursor;
class QUrl;

namespace MarkdownInlineRenderer {

// The line spacing every rendered block uses.
QTextBlockFormat blockFormat();

// Inserts the styled text at the cursor; code spans become chips. A link is a link only when
// its target is an absolute http, https or mailto address; any other keeps its look and opens
// nothing.
void renderInlineMarkdown(QTextCursor &cursor, const QString &text, const QFont &font, const QColor &color,
                          bool dark);

// Whether a link target may be opened: absolute http or https with a host, or mailto.
bool isOpenableLink(const QUrl &url);

} // namespace MarkdownInlineRenderer
