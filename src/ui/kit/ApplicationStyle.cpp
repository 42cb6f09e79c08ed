#include "ui/kit/ApplicationStyle.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QStyleFactory>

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
    for (const auto &row : ownSymbols)
        if (row.standardIcon == standardIcon)
            return SymbolImage::icon(QString::fromLatin1(row.symbol), 16,
                                     SystemColors::current(SystemColor::secondaryLabel, widget));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
