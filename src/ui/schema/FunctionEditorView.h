#pragma once

#include "ui/kit/ViewEnvironment.h"

#include <QWidget>

// The editor of a database function's definition; reads its connection from the environment.
class FunctionEditorView : public QWidget {
    Q_OBJECT
public:
    explicit FunctionEditorView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    const ViewEnvironment &environment() const { return m_environment; }

private:
    ViewEnvironment m_environment;
};
