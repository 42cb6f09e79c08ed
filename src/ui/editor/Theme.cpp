/*
 * Builds the two built-in themes and turns a theme's font name into a QFont. The built-in themes
 * are function statics that take their colours from the system's editor roles on first use.
 * standardFor hands out a copy of one of them, so a caller's edits to it do not reach the
 * built-in.
 */
#include "ui/editor/Theme.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QFontDatabase>

namespace {

// The kit's editor roles run in the order of Theme::Colour.
std::array<QColor, Theme::colourCount> standardColours(bool dark)
{
    std::array<QColor, Theme::colourCount> colours;
    // Theme::Colour::keyword is 7, for example, so its colour comes from editorText + 7.
    for (int i = 0; i < Theme::colourCount; ++i)
        colours[size_t(i)] = SystemColors::color(NamedTint(int(NamedTint::editorText) + i), dark);
    return colours;
}

QFont fixedFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // setPixelSize takes only sizes above zero: 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

Theme::Theme(bool isDark, QString fontName, qreal fontSize, const std::array<QColor, colourCount> &colours)
    : m_id(QUuid::createUuid()), m_isDark(isDark), m_fontName(std::move(fontName)), m_fontSize(fontSize),
      m_colours(colours)
{
}

QFont Theme::font() const
{
    // The hyphen counts: "SFMono-Semibold" leaves "Semibold" and gives DemiBold, while plain
    // "SFMono", the built-in themes' name, goes on to the family lookup.
    static const QString prefix = QStringLiteral("SFMono-");
    if (m_fontName.startsWith(prefix)) {
        static const std::pair<const char *, QFont::Weight> weights[] = {
            {"UltraLight", QFont::ExtraLight}, {"Thin", QFont::Thin},         {"Light", QFont::Light},
            {"Regular", QFont::Normal},        {"Medium", QFont::Medium},     {"Semibold", QFont::DemiBold},
            {"Bold", QFont::Bold},             {"Heavy", QFont::ExtraBold},   {"Black", QFont::Black},
        };
        const QString weightName = m_fontName.mid(prefix.size());
        for (const auto &[name, weight] : weights) {
            if (weightName == QLatin1String(name))
                return fixedFont(m_fontSize, weight);
        }
        // A weight name not in the table, or in another letter case, ends here.
        return fixedFont(m_fontSize, QFont::Normal);
    }
    if (QFontDatabase::hasFamily(m_fontName)) {
        QFont font(m_fontName);
        font.setPixelSize(qMax(1, qRound(m_fontSize)));
        return font;
    }
    return fixedFont(m_fontSize, QFont::Normal);
}

Theme &Theme::standardDark()
{
    static Theme theme(true, QStringLiteral("SFMono"), 13.0, standardColours(true));
    return theme;
}

Theme &Theme::standardLight()
{
    static Theme theme(false, QStringLiteral("SFMono"), 13.0, standardColours(false));
    return theme;
}

Theme Theme::standardFor(const QWidget *widget)
{
    return AppearanceService::isDarkFor(widget) ? standardDark() : standardLight();
}
