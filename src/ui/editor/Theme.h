/*
 * Holds a font name, a font size, a dark flag and an array of colours, and tells themes apart by
 * an id instead of by those values. Each setter stores its value and then renews the id, the named
 * colour setters by way of setColour, so code that keeps a copy can find out with one comparison
 * whether the theme has been written to since. font() works out the QFont from the name and size
 * on each call.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QUuid>

#include <array>

class QWidget;

// The editor's font and colours. Identity is the id alone: every write renews it, so two themes
// are equal exactly when one is an unchanged copy of the other.
class Theme {
public:
    // The enumerator values index m_colours and also serve as offsets from the first editor role
    // in standardColours. A new colour therefore goes in at the same place in both enums, and
    // colourCount rises with it.
    enum class Colour { text, comment, string, character, number, identifier, operatorKind, keyword, symbol, type, field, caseKind, background, currentLine, selection, cursor, invisibles };
    // Must equal the number of enumerators: text is 0 and invisibles is 16, which makes 17.
    static constexpr int colourCount = 17;

    // Each construction draws a fresh id, so two themes built from equal values still compare
    // unequal; copying a theme keeps its id.
    Theme(bool isDark, QString fontName, qreal fontSize, const std::array<QColor, colourCount> &colours);

    QUuid id() const { return m_id; }
    bool isDark() const { return m_isDark; }
    // Changes the flag alone and leaves the colours as they are. As in the other setters, the id
    // is renewed even when the value is the one already held.
    void setIsDark(bool dark) { m_isDark = dark; renew(); }
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &name) { m_fontName = name; renew(); }
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size) { m_fontSize = size; renew(); }
    QColor colour(Colour which) const { return m_colours[int(which)]; }
    void setColour(Colour which, const QColor &colour) { m_colours[int(which)] = colour; renew(); }
    QColor textColour() const { return m_colours[int(Colour::text)]; }
    void setTextColour(const QColor &c) { setColour(Colour::text, c); }
    QColor commentColour() const { return m_colours[int(Colour::comment)]; }
    void setCommentColour(const QColor &c) { setColour(Colour::comment, c); }
    QColor stringColour() const { return m_colours[int(Colour::string)]; }
    void setStringColour(const QColor &c) { setColour(Colour::string, c); }
    QColor characterColour() const { return m_colours[int(Colour::character)]; }
    void setCharacterColour(const QColor &c) { setColour(Colour::character, c); }
    QColor numberColour() const { return m_colours[int(Colour::number)]; }
    void setNumberColour(const QColor &c) { setColour(Colour::number, c); }
    QColor identifierColour() const { return m_colours[int(Colour::identifier)]; }
    void setIdentifierColour(const QColor &c) { setColour(Colour::identifier, c); }
    QColor operatorColour() const { return m_colours[int(Colour::operatorKind)]; }
    void setOperatorColour(const QColor &c) { setColour(Colour::operatorKind, c); }
    QColor keywordColour() const { return m_colours[int(Colour::keyword)]; }
    void setKeywordColour(const QColor &c) { setColour(Colour::keyword, c); }
    QColor symbolColour() const { return m_colours[int(Colour::symbol)]; }
    void setSymbolColour(const QColor &c) { setColour(Colour::symbol, c); }
    QColor typeColour() const { return m_colours[int(Colour::type)]; }
    void setTypeColour(const QColor &c) { setColour(Colour::type, c); }
    QColor fieldColour() const { return m_colours[int(Colour::field)]; }
    void setFieldColour(const QColor &c) { setColour(Colour::field, c); }
    QColor caseColour() const { return m_colours[int(Colour::caseKind)]; }
    void setCaseColour(const QColor &c) { setColour(Colour::caseKind, c); }
    QColor backgroundColour() const { return m_colours[int(Colour::background)]; }
    void setBackgroundColour(const QColor &c) { setColour(Colour::background, c); }
    QColor currentLineColour() const { return m_colours[int(Colour::currentLine)]; }
    void setCurrentLineColour(const QColor &c) { setColour(Colour::currentLine, c); }
    QColor selectionColour() const { return m_colours[int(Colour::selection)]; }
    void setSelectionColour(const QColor &c) { setColour(Colour::selection, c); }
    QColor cursorColour() const { return m_colours[int(Colour::cursor)]; }
    void setCursorColour(const QColor &c) { setColour(Colour::cursor, c); }
    QColor invisiblesColour() const { return m_colours[int(Colour::invisibles)]; }
    void setInvisiblesColour(const QColor &c) { setColour(Colour::invisibles, c); }

    // "SFMono-<Weight>" gives the fixed system font of that weight; another installed family is used
    // by name; anything else falls back to the fixed system font. Sizes are pixels.
    QFont font() const;

    // One object built on the first call and returned by reference, so a write to it shows in what
    // later callers get, standardFor included.
    static Theme &standardDark();
    static Theme &standardLight();
    // The built-in theme for the appearance the widget is shown in.
    static Theme standardFor(const QWidget *widget);

    bool operator==(const Theme &other) const { return m_id == other.m_id; }

private:
    // Needed after each change to a member: a setter without it would leave the changed theme
    // equal to its older copies.
    void renew() { m_id = QUuid::createUuid(); }

    QUuid m_id;
    bool m_isDark;
    QString m_fontName;
    qreal m_fontSize;
    std::array<QColor, colourCount> m_colours;
};
