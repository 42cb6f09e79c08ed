#include "ui/canvas/CanvasViewController.h"

#include "services/ConnectionInstance.h"

#include <QWidget>

CanvasViewController::CanvasViewController(ConnectionInstance *instance, QObject *parent)
    : QObject(parent), m_instance(instance)
{
}

CanvasViewController::~CanvasViewController()
{
    // The view belongs to whoever installed it; one never installed goes with the controller.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void CanvasViewController::loadView()
{
    if (m_view)
        return;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("CanvasView"));
}

void CanvasViewController::onShown()
{
    m_hasAppeared = true;
}
