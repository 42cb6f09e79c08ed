#pragma once

#include <QProxyStyle>

// Fusion, drawing the menu bar's and tool bars' extension buttons with the application's own
// symbols: Qt's are PNG files, and the first PNG read loads every image format plugin, which
// every start would pay for in its first window.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
