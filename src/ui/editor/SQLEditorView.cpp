/*
 * Builds a bare widget that keeps its own environment copy.
 */
#include "ui/editor/SQLEditorView.h"

SQLEditorView::SQLEditorView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("SQLEditorView"));
}
