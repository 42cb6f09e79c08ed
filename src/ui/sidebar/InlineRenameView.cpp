/*
 * Runs one rename, from showing the old name to handing the new one to the owner. Typing goes
 * through updateButtons, which picks the visible button; Return and Save lead to commit, Escape
 * and Cancel to the onCancel callback. After a commit m_isRenaming stays set and both buttons stay
 * disabled until the owner calls resumeEditing. The view neither closes itself nor stores the new
 * name; that is left to the callbacks.
 */
#include "ui/sidebar/InlineRenameView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

InlineRenameView::InlineRenameView(const QString &initialText, std::function<void(const QString &)> onCommit,
                                   std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_initialText(initialText), m_onCommit(std::move(onCommit)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("InlineRenameView"));
    setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 5, 5);
    layout->setSpacing(8);
    const bool dark = AppearanceService::isDarkFor(this);
    auto *pencil = new QLabel(this);
    pencil->setPixmap(SymbolImage::pixmap(QStringLiteral("pencil.line"), 12,
                                          SystemColors::withOpacity(SystemColors::color(SystemColor::secondaryLabel, dark), 0.7),
                                          devicePixelRatioF()));
    pencil->setContentsMargins(6, 0, 0, 0);
    m_field = new QLineEdit(initialText, this);
    m_field->setPlaceholderText(tr("Collection name"));
    m_field->setFrame(false);
    m_field->setFont(ViewStyle::font(TextStyle::body));
    QPalette palette = m_field->palette();
    // Transparent, so the card drawn by paintEvent shows through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColors::color(SystemColor::label, dark));
    m_field->setPalette(palette);
    // A key press goes to the focused field first, so Escape is caught there by the filter rather
    // than in keyPressEvent.
    m_field->installEventFilter(this);
    m_save = new StyledButton(ButtonStyle::RenameSaveButtonStyle, tr("Save"), this);
    ButtonStyleParameters accent;
    accent.backgroundColor = SystemColors::color(NamedTint::appAccent, dark);
    m_save->setStyleParameters(accent);
    m_save->setFont(ViewStyle::font(TextStyle::callout));
    m_cancel = new StyledButton(ButtonStyle::RenameCancelButtonStyle, tr("Cancel"), this);
    m_cancel->setFont(ViewStyle::font(TextStyle::callout));
    layout->addWidget(pencil);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_save);
    layout->addWidget(m_cancel);
    connect(m_field, &QLineEdit::textChanged, this, &InlineRenameView::updateButtons);
    connect(m_field, &QLineEdit::returnPressed, this, &InlineRenameView::commit);
    connect(m_save, &StyledButton::clicked, this, &InlineRenameView::commit);
    connect(m_cancel, &StyledButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    updateButtons();
    // The caret arrives a moment after the field shows the old name.
    QPointer<QLineEdit> field(m_field);
    // With the whole name selected, the first key typed replaces it. m_field is also the timer's
    // context, so nothing runs if the field is destroyed within the 100 ms.
    QTimer::singleShot(100, m_field, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

bool InlineRenameView::hasChanges() const
{
    // Only the typed text is trimmed: with the old name "users", typing "users " is no change,
    // while an emptied field is one and reaches the owner as an empty name.
    return m_field->text().trimmed() != m_initialText;
}

void InlineRenameView::commit()
{
    if (!hasChanges() || m_isRenaming) {
        if (m_onCancel)
            m_onCancel();
        return;
    }
    // Set before the callback: an owner that refuses at once calls resumeEditing from inside it,
    // and setting the flag afterwards would leave the buttons disabled.
    m_isRenaming = true;
    updateButtons();
    if (m_onCommit)
        m_onCommit(m_field->text().trimmed());
}

void InlineRenameView::resumeEditing()
{
    m_isRenaming = false;
    updateButtons();
    m_field->setFocus(Qt::OtherFocusReason);
}

void InlineRenameView::setPlaceholderText(const QString &text)
{
    m_field->setPlaceholderText(text);
}

void InlineRenameView::updateButtons()
{
    const bool changed = hasChanges();
    m_save->setVisible(changed);
    m_cancel->setVisible(!changed);
    m_save->setEnabled(!m_isRenaming);
    m_cancel->setEnabled(!m_isRenaming);
}

void InlineRenameView::keyPressEvent(QKeyEvent *event)
{
    // Handles an Escape that arrives at the view itself, such as one that a focused child ignored
    // and Qt passed up to its parent.
    if (event->key() == Qt::Key_Escape) {
        if (m_onCancel)
            m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InlineRenameView::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the field ends the edit here and goes no further.
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_onCancel)
            m_onCancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InlineRenameView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a view of 200 by 40 the card runs from 1 to 199 across and from 1 to 38.5 down. The extra
    // half pixel at the bottom leaves room for the shadow, which is the same shape moved down by
    // 0.5 and drawn first, under the fill.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.08));
    painter.drawRoundedRect(card.translated(0, 0.5), 8, 8);
    // The dark fill is white at 4%, so what lies behind the card stays visible through it.
    painter.setBrush(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, dark), 0.04)
                          : SystemColors::color(NamedTint::white, dark));
    painter.drawRoundedRect(card, 8, 8);
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, 8, 8);
}
