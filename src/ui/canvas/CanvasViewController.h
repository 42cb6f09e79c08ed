#pragma once

#include <QObject>
#include <QPointer>

class ConnectionInstance;
class QWidget;

// The controller of the schema canvas of one connection; its view is built by loadView.
class CanvasViewController : public QObject {
    Q_OBJECT
public:
    explicit CanvasViewController(ConnectionInstance *instance, QObject *parent = nullptr);
    ~CanvasViewController() override;

    ConnectionInstance *instance() const { return m_instance; }
    void loadView();
    QWidget *view() const { return m_view; }
    void onShown();
    bool hasAppeared() const { return m_hasAppeared; }

private:
    QPointer<ConnectionInstance> m_instance;
    QPointer<QWidget> m_view;
    bool m_hasAppeared = false;
};
