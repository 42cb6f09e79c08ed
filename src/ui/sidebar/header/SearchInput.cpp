/*
 * Keeps a line edit and the view model's search text in step in both directions. Typing goes to
 * setSearchText, and searchTextChanged comes back to update the field and the clear button. The
 * clear button and Escape change only the view model and rely on that return signal to empty the
 * field. Focus is taken a moment after the widget is shown or the search becomes visible.
 */
#include "ui/sidebar/header/SearchInput.h"

#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

SearchInput::SearchInput(SidebarViewModel *viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("SearchInput"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *island = new ToolbarIsland(this);
    outer->addWidget(island);
    QHBoxLayout *row = island->contentLayout();
    row->setContentsMargins(7, 5, 7, 5);
    row->setSpacing(6);
    auto *magnifier = new QLabel(island);
    magnifier->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), 13,
                                             SystemColors::current(SystemColor::secondaryLabel, this), devicePixelRatioF()));
    row->addWidget(magnifier);
    m_field = new QLineEdit(island);
    m_field->setObjectName(QStringLiteral("SidebarSearchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Search"));
    // Filled before textChanged is connected, so the starting text is not sent back to the view
    // model.
    m_field->setText(viewModel->searchText());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The line edit receives the key presses, so Escape has to be caught on its way there.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_clear = makeSearchClearButton(13, island);
    m_clear->setObjectName(QStringLiteral("SearchClearButton"));
    m_clear->setCursor(Qt::PointingHandCursor);
    // The signal reports later changes only, so the starting state is set by hand.
    m_clear->setVisible(!viewModel->searchText().isEmpty());
    row->addWidget(m_clear);
    connect(m_clear, &QAbstractButton::clicked, viewModel, [viewModel] { viewModel->setSearchText(QString()); });
    connect(m_field, &QLineEdit::textChanged, viewModel, &SidebarViewModel::setSearchText);
    connect(viewModel, &SidebarViewModel::searchTextChanged, this, [this] {
        // While the user types, the two texts already match. Calling setText regardless would
        // throw the cursor to the end of the field in the middle of an edit.
        if (m_field->text() != m_viewModel->searchText())
            m_field->setText(m_viewModel->searchText());
        m_clear->setVisible(!m_viewModel->searchText().isEmpty());
    });
    connect(viewModel, &SidebarViewModel::isSearchVisibleChanged, this, [this] {
        if (m_viewModel->isSearchVisible())
            focusSoon();
    });
}

void SearchInput::focusSoon()
{
    // The timer is dropped if this widget is destroyed first, and the QPointer covers the field on
    // its own.
    QPointer<QLineEdit> field = m_field;
    QTimer::singleShot(100, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void SearchInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusSoon();
}

void SearchInput::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere on the island puts the cursor in the field.
    m_field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool SearchInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // With "users" typed, the first Escape empties the text and the second hides the search.
        if (!m_viewModel->searchText().isEmpty())
            m_viewModel->setSearchText(QString());
        else
            m_viewModel->setSearchVisible(false);
        // Consumed here, so neither the line edit nor a parent acts on the same Escape.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
