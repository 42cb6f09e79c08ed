#pragma once

#include <QWidget>

#include <functional>

class BlockActionButton;

// The floating toolbar at the top right of a block card: dashboard toggle, configure (single-value
// blocks only), run and "more". It reports clicks only; whoever made it decides what they do. A
// bar made without a menu callback has no "more" button, as on dashboard cards.
class BlockActionBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onRun;
        std::function<void()> onToggleDashboard;
        // Given the button, as the anchor of the popover it opens.
        std::function<void(QWidget *)> onMenu;
        std::function<void(QWidget *)> onConfig;
    };

    static constexpr int barHeight = 26;

    explicit BlockActionBar(Callbacks callbacks, QWidget *parent = nullptr);

    BlockActionButton *runButton() const { return m_runButton; }
    BlockActionButton *dashboardButton() const { return m_dashboardButton; }
    BlockActionButton *configButton() const { return m_configButton; }
    // Null when the bar has no "more" button.
    BlockActionButton *menuButton() const { return m_menuButton; }

    // The dashboard toggle's symbol and tooltip for a block hidden from, or shown in, the dashboard.
    void updateDashboardButton(bool isHiddenInDashboard);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Callbacks m_callbacks;
    BlockActionButton *m_runButton;
    BlockActionButton *m_dashboardButton;
    BlockActionButton *m_configButton;
    BlockActionButton *m_menuButton = nullptr;
};
