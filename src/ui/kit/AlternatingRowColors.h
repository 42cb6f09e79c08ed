#pragma once

#include <QColor>
#include <QObject>

class NotificationCenter;
class QWidget;
class UserDefaults;

// The data grid's appearance-dependent colours.
QColor modifiedCellBackgroundColor(bool dark);
QColor alternatingRowTintColor(bool dark);

// The "alternatingRowColors" setting of one interface environment and the one "tableReloadData"
// its grids redraw on: posted once per real change of the setting and on every appearance change,
// never for other keys.
class AlternatingRowColors : public QObject {
    Q_OBJECT
public:
    static inline const QString settingKey = QStringLiteral("alternatingRowColors");

    // Absent, or not a Boolean: true.
    static bool isAlternatingRowColorsEnabled(const UserDefaults &defaults);

    // The setting as the widget's interface environment holds it; true outside every environment.
    static bool enabledFor(const QWidget *widget);

    // Follows the setting in defaults and posts to notifications; both outlive it.
    AlternatingRowColors(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent = nullptr);
    bool cached() const { return m_cached; }

private:
    bool m_cached;
};
