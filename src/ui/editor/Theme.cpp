#include "ui/editor/Theme.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QFontDatabase>

namespace {

QColor rgba(qreal r, qreal g, qreal b, qreal a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QFont fixedFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    static Theme theme(true, QStringLiteral("SFMono"), 13.0,
                       {
                           rgba(0.92, 0.92, 0.95),                                      // text
                           rgba(0.55, 0.6, 0.65),                                       // comment
                           rgba(1.0, 0.65, 0.31),                                       // string
                           rgba(0.95, 0.85, 0.46),                                      // character
                           rgba(0.86, 0.75, 0.47),                                      // number
                           rgba(0.45, 0.92, 0.76),                                      // identifier
                           rgba(0.7, 1.0, 0.88),                                        // operator
                           rgba(1.0, 0.44, 0.58),                                       // keyword
                           rgba(0.8, 0.8, 0.83),                                        // symbol
                           rgba(0.4, 0.85, 1.0),                                        // type
                           rgba(0.74, 0.53, 1.0),                                       // field
                           rgba(0.9, 0.76, 1.0),                                        // case
                           withAlpha(SystemColors::color(SystemColor::controlBackground, true), 0.3), // background
                           withAlpha(QColor(Qt::black), 0.3),                           // current line
                           rgba(0.3, 0.36, 0.45, 0.5),                                  // selection
                           rgba(1.0, 1.0, 1.0),                                         // cursor
                           rgba(0.4, 0.45, 0.5),                                        // invisibles
                       });
    return theme;
}

Theme &Theme::standardLight()
{
    static Theme theme(false, QStringLiteral("SFMono"), 13.0,
                       {
                           rgba(0.15, 0.15, 0.15),  // text
                           rgba(0.45, 0.5, 0.55),   // comment
                           rgba(0.76, 0.24, 0.16),  // string
                           rgba(0.14, 0.19, 0.81),  // character
                           rgba(0.0, 0.05, 1.0),    // number
                           rgba(0.23, 0.5, 0.54),   // identifier
                           rgba(0.18, 0.05, 0.43),  // operator
                           rgba(0.63, 0.28, 0.62),  // keyword
                           rgba(0.24, 0.13, 0.48),  // symbol
                           rgba(0.04, 0.29, 0.46),  // type
                           rgba(0.36, 0.15, 0.6),   // field
                           rgba(0.18, 0.05, 0.43),  // case
                           rgba(1.0, 1.0, 1.0),     // background
                           rgba(0.93, 0.96, 1.0),   // current line
                           rgba(0.73, 0.84, 0.99),  // selection
                           rgba(0.0, 0.0, 0.0),     // cursor
                           rgba(0.84, 0.84, 0.84),  // invisibles
                       });
    return theme;
}

Theme Theme::standardFor(const QWidget *widget)
{
    return AppearanceService::isDarkFor(widget) ? standardDark() : standardLight();
}
