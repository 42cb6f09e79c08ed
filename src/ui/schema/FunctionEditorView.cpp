#include "ui/schema/FunctionEditorView.h"

FunctionEditorView::FunctionEditorView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("FunctionEditorView"));
}
