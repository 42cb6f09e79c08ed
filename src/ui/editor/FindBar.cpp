/*
 * Searches the code view's text without regard to case and turns each match into the selection.
 * That selection is also the only search position kept: the next search starts from it, so moving
 * the caret moves the search. The code view is the parent widget and owns the bar, which starts
 * hidden until open() is called.
 */
#include "ui/editor/FindBar.h"

#include "ui/editor/CodeView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindBar::FindBar(CodeView *codeView)
    : QWidget(codeView), m_codeView(codeView), m_field(new QLineEdit(this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    // The filter sees Return and Escape before the field does.
    m_field->installEventFilter(this);
    IconButton *previous = makeToolbarIconButton(QStringLiteral("chevron.left"), [this] { findNext(true); }, this);
    previous->setTooltipText(tr("Previous"));
    IconButton *next = makeToolbarIconButton(QStringLiteral("chevron.right"), [this] { findNext(false); }, this);
    next->setTooltipText(tr("Next"));
    // The bar keeps its height.
    for (IconButton *button : {previous, next})
        button->setFixedSize(21, 21);
    auto *done = new StyledButton(ButtonStyle::CompactMenuButtonStyle, tr("Done"), this);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);
    connect(done, &QAbstractButton::clicked, this, [this] {
        hide();
        m_codeView->setFocus();
    });
    // A "Not found" applies only to the text that was searched for.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_status->clear(); });
    hide();
}

void FindBar::open()
{
    const CharacterRange selection = m_codeView->selectedRange();
    // The field holds a single line, so a selection with a line feed is not taken over, and the
    // previous search text stays.
    if (selection.length > 0 && !m_codeView->string().mid(selection.location, selection.length).contains(u'\n'))
        m_field->setText(m_codeView->string().mid(selection.location, selection.length));
    show();
    raise();
    m_field->setFocus();
    m_field->selectAll();
}

bool FindBar::findNext(bool backwards)
{
    const QString needle = m_field->text();
    if (needle.isEmpty())
        return false;
    const QString &text = m_codeView->string();
    const CharacterRange selection = m_codeView->selectedRange();
    // Forwards, the search starts after the selection, so the current match is not found again: in
    // "abab" with the first "ab" selected it starts at 2 and finds 2. Backwards, a match must
    // start before the selection. At location 0 the start is -1, which Qt takes as the last
    // character, so that search wraps at once.
    qsizetype found = backwards ? text.lastIndexOf(needle, selection.location - 1, Qt::CaseInsensitive)
                                : text.indexOf(needle, selection.end(), Qt::CaseInsensitive);
    if (found < 0) // wrap around
        found = backwards ? text.lastIndexOf(needle, -1, Qt::CaseInsensitive) : text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (found < 0) {
        m_status->setText(tr("Not found"));
        return false;
    }
    m_status->clear();
    m_codeView->setSelectedRanges({CharacterRange{found, needle.size()}});
    return true;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(key->modifiers() & Qt::ShiftModifier);
            // Returning true keeps the key from the field.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            m_codeView->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
