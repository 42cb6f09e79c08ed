#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The settings window, created on first use. Its panes come with the settings work.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static SettingsWindowController &shared();
    // May be absent.
    QWidget *window() const { return m_window; }
    void showWindow();

private:
    SettingsWindowController() = default;
    void makeWindow();
    QPointer<QWidget> m_window;
};

// The about window: a new one each time; the caller centres and shows it.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    AboutWindowController();
    ~AboutWindowController() override;
    QWidget *window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};
