#pragma once

#include "ui/editor/Theme.h"
#include "ui/editor/language/CharacterRange.h"

#include <QFont>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class CodeView;

// The line numbers beside the text: those of the lines the selection touches in the theme's text
// colour, the others in a half-transparent grey. It paints no background of its own.
class GutterView : public QWidget {
    Q_OBJECT
public:
    GutterView(CodeView *textView, Theme theme, QWidget *parent);

    Theme theme;
    // Redraws the numbers a change of the range can affect; the whole gutter without a range.
    void invalidateLineNumbers(const std::optional<CharacterRange> &range);
    static QColor defaultNumberColour();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect numberRect(int top, int height) const;

    QPointer<CodeView> m_textView;
    QFont m_font;
    QUuid m_fontThemeId;
};
