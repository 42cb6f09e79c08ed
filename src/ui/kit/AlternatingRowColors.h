#pragma once

#include <QColor>
#include <QObject>

class UserDefaults;

// The data grid's appearance-dependent colours.
QColor modifiedCellBackgroundColor(bool dark);
QColor alternatingRowTintColor(bool dark);

// The "alternatingRowColors" setting and the one "tableReloadData" the grids redraw on: posted
// once per real change of the setting and on every appearance change, never for other keys.
class AlternatingRowColors : public QObject {
    Q_OBJECT
public:
    static inline const QString settingKey = QStringLiteral("alternatingRowColors");

    // Absent, or not a Boolean: true.
    static bool isAlternatingRowColorsEnabled(const UserDefaults &defaults);

    // Installs the application's observers once (later calls do nothing); they live under the
    // application object and follow the given settings.
    static void install(UserDefaults &defaults);
    // The application's cached setting; true before install.
    static bool cachedAlternatingRowColors();

    explicit AlternatingRowColors(UserDefaults &defaults, QObject *parent = nullptr);
    bool cached() const { return m_cached; }

private:
    bool m_cached;
};
