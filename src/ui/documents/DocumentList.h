#pragma once

#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

class DatabaseTab;

// The document browser of one collection tab; reads its connection from the environment.
class DocumentList : public QWidget {
    Q_OBJECT
public:
    DocumentList(DatabaseTab *tab, const ViewEnvironment &environment, QWidget *parent = nullptr);
    DatabaseTab *tab() const { return m_tab; }
    const ViewEnvironment &environment() const { return m_environment; }

private:
    QPointer<DatabaseTab> m_tab;
    ViewEnvironment m_environment;
};
