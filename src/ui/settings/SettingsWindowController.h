#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

struct InterfaceEnvironment;

// The one settings window of an application, made with the controller and kept until it goes.
// Its panes come with the settings work.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // The window reaches the given interface environment, which outlives the controller.
    explicit SettingsWindowController(const InterfaceEnvironment &interface);
    ~SettingsWindowController() override;
    // May be absent.
    QWidget *window() const { return m_window; }
    void showWindow();

private:
    void makeWindow();
    const InterfaceEnvironment &m_interface;
    QPointer<QWidget> m_window;
};

// The about window: a new one each time; the caller centres and shows it.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    explicit AboutWindowController(const InterfaceEnvironment &interface);
    ~AboutWindowController() override;
    QWidget *window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};
