#pragma once

#include "ui/kit/AppearanceService.h"

#include <QHash>
#include <QWidget>

class AnalyticsService;
class AppearanceOptionView;
class CrashReporter;
class QCheckBox;
class UserDefaults;

// The General pane: the appearance tiles and the application-wide switches. Every change is
// stored at once; appearance and analytics apply at once, and crash reporting stops at once
// when switched off.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    // Settings keys and their switches, in the pane's order.
    struct Toggle {
        QString key;
        QString title;
        QString section;
    };
    static const QList<Toggle> &toggles();

    GeneralSettingsView(UserDefaults &defaults, AppearanceService *appearance, AnalyticsService *analytics,
                        CrashReporter *crashReporter, QWidget *parent = nullptr);

    AppearanceOptionView *tile(AppearanceMode mode) const;
    QCheckBox *toggle(const QString &key) const { return m_toggles.value(key); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void choose(AppearanceMode mode);
    void toggled(const QString &key, bool on);
    void refresh();

    UserDefaults &m_defaults;
    AppearanceService *m_appearance;
    AnalyticsService *m_analytics;
    CrashReporter *m_crashReporter;
    QList<AppearanceOptionView *> m_tiles;
    QHash<QString, QCheckBox *> m_toggles;
};
