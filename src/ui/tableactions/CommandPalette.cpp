/*
 * Passes each change of the field's text to the host, whether it was typed, set by setSearchText()
 * or cleared by the button. The widget filters its own field's events, so a plain Escape is dealt
 * with before the line edit sees it. Both host callbacks are optional and are tested before each
 * call.
 */
#include "ui/tableactions/CommandPalette.h"

#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CommandPalette::CommandPalette(bool isBackButtonEnabled, QWidget *parent)
    : QWidget(parent), m_isBackButtonEnabled(isBackButtonEnabled)
{
    setObjectName(QStringLiteral("CommandPalette"));
    setMaximumWidth(500);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 6, 12, 6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("CommandPaletteSearch"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Open quickly"));
    m_field->setFont(ViewStyle::font(17));
    m_field->installEventFilter(this);
    m_clear = makeSearchClearButton(16, this);
    m_clear->setObjectName(QStringLiteral("CommandPaletteClear"));
    m_clear->hide();
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        if (onSearchTextChanged)
            onSearchTextChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, m_field, &QLineEdit::clear);
    setFocusProxy(m_field);
}

QString CommandPalette::searchText() const
{
    return m_field->text();
}

void CommandPalette::setSearchText(const QString &text)
{
    m_field->setText(text);
}

void CommandPalette::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus waits for the next pass of the event loop, once the show event is done. With
    // m_field as the timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        // With "abc" typed, the first Escape empties the field and the second one calls onBack.
        if (!m_field->text().isEmpty())
            m_field->clear();
        else if (m_isBackButtonEnabled && onBack)
            onBack();
        // Escape is consumed even when there is nothing to clear and no way back, so it never
        // travels on to the field or its parents.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
