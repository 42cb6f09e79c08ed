#include "ui/databaseheader/SearchInput.h"

#include "ui/kit/FilterTextField.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>

SearchInput::SearchInput(SidebarViewModel *viewModel, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchInput"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 2, 4);
    m_field = new FilterTextField(this);
    m_field->setText(viewModel->searchText());
    m_field->setObjectName(QStringLiteral("SidebarSearchField"));
    m_field->setPlaceholderText(tr("Search tables"));
    m_field->setClearButtonEnabled(true);
    layout->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, viewModel, &SidebarViewModel::setSearchText);
    connect(viewModel, &SidebarViewModel::searchTextChanged, m_field, [this, viewModel] {
        if (m_field->text() != viewModel->searchText())
            m_field->setText(viewModel->searchText());
    });
}
