/*
 * Wraps Fusion and answers two standard icon requests with symbols drawn on demand, leaving the
 * other icons to the base style. The icon carries an engine that holds just a symbol name and a
 * colour, and renders when it is painted or asked for a pixmap.
 */
#include "ui/kit/ApplicationStyle.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QIconEngine>
#include <QPainter>
#include <QStyleFactory>

namespace {

// Draws the symbol only when a button shows it, at the size asked: the extension buttons are made
// with every menu bar and mostly never shown.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor tint) : m_symbol(std::move(symbol)), m_tint(tint) { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // Rendered for the pixel ratio of the device being painted on, which pixmap() has no way
        // to learn from its arguments.
        painter->drawPixmap(rect, SymbolImage::pixmap(m_symbol, qMin(rect.width(), rect.height()), m_tint,
                                                      painter->device()->devicePixelRatioF()));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return SymbolImage::pixmap(m_symbol, qMin(size.width(), size.height()), m_tint);
    }
    // QIcon owns its engine and needs a separate copy when a shared icon is detached.
    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol, m_tint); }

private:
    QString m_symbol;
    QColor m_tint;
};

} // namespace

// The proxy style takes ownership of the Fusion object.
ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    static constexpr struct {
        StandardPixmap standardIcon;
        const char *symbol;
    } ownSymbols[] = {
        {SP_ToolBarHorizontalExtensionButton, "chevron.right.2"},
        {SP_ToolBarVerticalExtensionButton, "chevron.down.2"},
    };
    // The tint is resolved now and kept by value in the engine, so an icon fetched under one
    // appearance keeps its colour until it is asked for again.
    for (const auto &row : ownSymbols)
        if (row.standardIcon == standardIcon)
            return QIcon(new SymbolIconEngine(QString::fromLatin1(row.symbol),
                                              SystemColors::current(SystemColor::secondaryLabel, widget)));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
