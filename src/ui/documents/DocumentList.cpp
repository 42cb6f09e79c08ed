#include "ui/documents/DocumentList.h"

#include "model/DatabaseTab.h"

DocumentList::DocumentList(DatabaseTab *tab, const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_environment(environment)
{
    setObjectName(QStringLiteral("DocumentList"));
}
