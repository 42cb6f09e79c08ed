#pragma once

#include "ui/kit/ViewEnvironment.h"

#include <QWidget>

// The SQL editor of a query editor tab; reads its connection from the environment.
class SQLEditorView : public QWidget {
    Q_OBJECT
public:
    explicit SQLEditorView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    const ViewEnvironment &environment() const { return m_environment; }

private:
    ViewEnvironment m_environment;
};
