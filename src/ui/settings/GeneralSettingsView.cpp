/*
 * Binds the appearance tiles and a list of switches to the stored settings, in both directions. A
 * click goes through choose() or toggled(), which store the value first and then tell the service
 * concerned, if there is one. A change to one of these settings, wherever it was made, comes back
 * through the settings' signal and makes refresh() set all controls from the stored values. That
 * way back must not look like a user's click, so refresh() changes the controls with their signals
 * blocked.
 */
#include "ui/settings/GeneralSettingsView.h"

#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/CrashReporter.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/settings/AppearanceOptionView.h"
#include "ui/settings/SettingsSection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// Built once, at the first call, with the translations in force then. An entry is all a plain
// switch needs: its key names the stored setting and also finds its check box. One that must act
// at once needs a branch in toggled() as well.
const QList<GeneralSettingsView::Toggle> &GeneralSettingsView::toggles()
{
    static const QList<Toggle> list = {
        {QStringLiteral("showInMenuBar"), tr("Show in menu bar"), tr("Application")},
        {QStringLiteral("autoCheckForUpdates"), tr("Automatically check for updates"), tr("Application")},
        {QStringLiteral("reportCrashes"), tr("Report crashes"), tr("Application")},
        {QStringLiteral("sendAnalytics"), tr("Send anonymous usage analytics"), tr("Application")},
        {QStringLiteral("containerSyncEnabled"), tr("Sync local containers"), tr("Containers")},
        {QStringLiteral("alternatingRowColors"), tr("Alternating row colors"), tr("Table")},
    };
    return list;
}

GeneralSettingsView::GeneralSettingsView(UserDefaults &defaults, AppearanceService *appearance,
                                         AnalyticsService *analytics, CrashReporter *crashReporter, QWidget *parent)
    : QWidget(parent), m_defaults(defaults), m_appearance(appearance), m_analytics(analytics),
      m_crashReporter(crashReporter)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A region, not a stop: Tab goes to the settings it holds.
    scroll->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(scroll, QAccessible::Grouping);
    scroll->setAccessibleName(tr("General settings"));
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(18);

    auto *appearanceSection = new SettingsSection({}, content);
    auto *appearanceRow = new QWidget;
    auto *row = new QHBoxLayout(appearanceRow);
    row->setContentsMargins(0, 4, 0, 4);
    auto *label = new QLabel(tr("Appearance"), appearanceRow);
    label->setFixedWidth(100);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addSpacing(40);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    const std::pair<QString, AppearanceMode> modes[] = {
        {tr("System"), AppearanceMode::system}, {tr("Light"), AppearanceMode::light}, {tr("Dark"), AppearanceMode::dark}};
    for (const auto &[title, mode] : modes) {
        auto *tile = new AppearanceOptionView(title, mode, appearanceRow);
        // Listens to clicked, which setChecked() does not emit, so only a user's action reaches
        // choose().
        connect(tile, &AppearanceOptionView::clicked, this, [this, mode] { choose(mode); });
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }
    row->addLayout(tiles);
    row->addStretch(1);
    // first() needs a list that is not empty; the loop above has just added three tiles.
    label->setBuddy(m_tiles.first());
    appearanceSection->addRow(appearanceRow);
    layout->addWidget(appearanceSection);

    SettingsSection *section = nullptr;
    QString sectionTitle;
    for (const Toggle &t : toggles()) {
        // A new section starts whenever the title differs from the entry before. The six entries
        // give three sections with four, one and one switches; an "Application" entry placed after
        // "Table" would open a second section of that name.
        if (!section || t.section != sectionTitle) {
            section = new SettingsSection(t.section, content);
            sectionTitle = t.section;
            layout->addWidget(section);
        }
        auto *box = new QCheckBox(t.title);
        const QString key = t.key;
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { toggled(key, on); });
        section->addRow(box);
        m_toggles.insert(key, box);
    }
    layout->addStretch(1);
    refresh();
    // Connected after the first refresh(). Changes to settings that have no control here are
    // ignored.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("appearance") || m_toggles.contains(key))
            refresh();
    });
}

// Returns null if no tile has this mode.
AppearanceOptionView *GeneralSettingsView::tile(AppearanceMode mode) const
{
    for (AppearanceOptionView *tile : m_tiles)
        if (tile->mode() == mode)
            return tile;
    return nullptr;
}

void GeneralSettingsView::refresh()
{
    // Only a stored 0, 1 or 2 selects a tile.
    const auto stored = m_defaults.value(QStringLiteral("appearance"));
    // A missing setting counts as 0 and one that is not an integer as -1. So nothing stored
    // selects the tile with value 0, a stored 2 the tile with value 2, and a stored text or a 7
    // leaves all tiles unselected.
    const qint64 value = stored && stored->is_number_integer() ? stored->get<qint64>() : (stored ? -1 : 0);
    for (AppearanceOptionView *tile : m_tiles)
        tile->setSelected(qint64(tile->mode()) == value);
    for (auto it = m_toggles.begin(); it != m_toggles.end(); ++it) {
        // Without the blocker, setChecked() would emit toggled and write to the settings. A key
        // never stored reads as on, so merely opening the pane would store true for it.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_defaults.boolValue(it.key(), true));
    }
}

// Tiles are checkable, so a click has already flipped the tile before this runs, and refresh() has
// the last word on which one is selected. The early return needs a stored value: with nothing
// stored, a click on the tile already shown still stores its mode.
void GeneralSettingsView::choose(AppearanceMode mode)
{
    const auto stored = m_defaults.value(QStringLiteral("appearance"));
    if (stored && stored->is_number_integer() && stored->get<qint64>() == qint64(mode)) {
        refresh(); // the click unchecked the tile; the choice stands
        return;
    }
    m_defaults.set(QStringLiteral("appearance"), int(mode));
    if (m_appearance)
        m_appearance->setMode(mode);
    if (m_analytics)
        m_analytics->registerAppearance();
    refresh();
}

// Analytics takes the opposite sense: switching it off passes true to setOptedOut(). Crash
// reporting is only closed here; switching it on stores the setting and does nothing more.
void GeneralSettingsView::toggled(const QString &key, bool on)
{
    m_defaults.set(key, on);
    if (key == QLatin1String("sendAnalytics") && m_analytics)
        m_analytics->setOptedOut(!on);
    else if (key == QLatin1String("reportCrashes") && !on && m_crashReporter)
        m_crashReporter->close();
}

// Besides the controls, appearance and analytics are brought in line with the stored settings at
// each showing. The default of true for analytics must match the one in refresh(), or the switch
// would show one state and the service have the other.
void GeneralSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    if (m_appearance)
        m_appearance->setMode(AppearanceService::storedMode(m_defaults));
    if (m_analytics)
        m_analytics->setOptedOut(!m_defaults.boolValue(QStringLiteral("sendAnalytics"), true));
}
