/*
 * Builds the top of a notebook: a status button with its popover, a title field and a growing
 * description, all showing one document. Edits go out through the document's update calls, and its
 * change signals come back to schedule a refresh of the matching widget. A refresh passes over a
 * title that has the focus and a description being edited. The tab state decides whether the texts
 * can be edited and whether the status button is shown, and an appearance notification sets the
 * colours again.
 */
#include "ui/notebook/NotebookHeaderView.h"

#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WorkspaceColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

void paintRing(QPainter &painter, const QRectF &ring, NotebookStatus status, bool filled)
{
    const QColor color = WorkspaceColors::notebookStatus(status);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    // The pen is 1.5 wide and straddles the outline, so the ellipse is pulled in by half of that.
    // For a ring of 10 the ellipse is 8.5 wide and its stroke ends exactly at 10, inside the
    // rectangle the caller gave.
    painter.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
}

} // namespace

DescriptionTextView::DescriptionTextView(const QString &text, std::function<void(const QString &)> onTextChange,
                                         QWidget *parent)
    : QWidget(parent), m_textView(new QTextEdit(this)), m_placeholderLabel(new QLabel(tr("Add a description..."), this)),
      m_onTextChange(std::move(onTextChange))
{
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a margin the document's height is that of its lines alone, and the text starts at
    // the same corner as the placeholder, which sits at 0, 0.
    m_textView->document()->setDocumentMargin(0);
    m_textView->setFont(ViewStyle::font(13));
    m_textView->document()->setDefaultFont(ViewStyle::font(13));
    m_textView->viewport()->setAutoFillBackground(false);
    ViewStyle::setClearBase(m_textView);
    ViewStyle::setClearBase(m_textView->viewport());
    m_textView->setTabChangesFocus(true);
    m_textView->setAccessibleName(tr("Description"));
    // Filled before textChanged is connected below, so the starting text is not reported as an
    // edit. Its height is not measured here either: the view stays at minimumHeight until the
    // first resize gives it a width.
    m_textView->setPlainText(text);
    m_textView->installEventFilter(this);
    m_placeholderLabel->setFont(ViewStyle::font(13));
    // The label lies over the editor, so clicks have to pass through it to place the caret.
    m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholderLabel->setVisible(text.isEmpty());
    setFocusProxy(m_textView);
    ViewStyle::setTextColor(m_textView, SystemColors::current(SystemColor::secondaryLabel, this));
    ViewStyle::setTextColor(m_placeholderLabel, SystemColors::current(SystemColor::tertiaryLabel, this));
    setFixedHeight(minimumHeight);
    connect(m_textView, &QTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        const QString current = m_textView->toPlainText();
        m_placeholderLabel->setVisible(current.isEmpty());
        updateHeight();
        if (m_onTextChange)
            m_onTextChange(current);
    });
}

// setPlainText() emits textChanged before it returns. m_applying makes that handler return early,
// so a text that came from the document is not sent back to it as an edit. The handler's other
// work, the placeholder and the height, is therefore repeated here.
void DescriptionTextView::setText(const QString &text)
{
    m_applying = true;
    m_textView->setPlainText(text);
    m_applying = false;
    m_placeholderLabel->setVisible(text.isEmpty());
    updateHeight();
}

void DescriptionTextView::updateHeight()
{
    // Before the first layout there is no width to wrap to; resizeEvent() calls this again once
    // there is one.
    if (width() <= 0)
        return;
    m_textView->document()->setTextWidth(width());
    // Rounded up so the last line is not cut, and never below minimumHeight: a document 15.2 high
    // gives 16 and then 18, one 31.2 high gives 32.
    const int target = std::max(int(std::ceil(m_textView->document()->size().height())), int(minimumHeight));
    // Setting the height causes a resize, and resizeEvent() calls back into this method. The
    // comparison ends that round once the height matches.
    if (height() != target)
        setFixedHeight(target);
}

void DescriptionTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_textView->setGeometry(rect());
    m_placeholderLabel->move(0, 0);
    m_placeholderLabel->resize(m_placeholderLabel->sizeHint());
    updateHeight();
}

// Tracks whether the user is editing, which isEditing() reports to the header. Focus gained while
// read-only does not count, so losing it again writes nothing. The base class's result is
// returned, so the editor still gets its focus events.
bool DescriptionTextView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView) {
        if (event->type() == QEvent::FocusIn && !m_textView->isReadOnly()) {
            m_editing = true;
        } else if (event->type() == QEvent::FocusOut && m_editing) {
            // Cleared before the callback, so isEditing() already answers false if the write leads
            // to a refresh of this view.
            m_editing = false;
            if (m_onTextChange)
                m_onTextChange(m_textView->toPlainText());
        }
    }
    return QWidget::eventFilter(watched, event);
}

StatusDropdownButton::StatusDropdownButton(NotebookTabModels *models, QWidget *parent)
    : HoverFillButton(parent), m_models(models), m_label(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_label->setFont(ViewStyle::font(11));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(22);
    connect(this, &QAbstractButton::clicked, this, &StatusDropdownButton::activate);
    applyStatus(models->document().status());
}

// Also the way to refresh the colours: the label's colour is looked up on each call, even when the
// status is unchanged. The width follows the text, so the label has to be set before sizeHint() is
// asked.
void StatusDropdownButton::applyStatus(NotebookStatus status)
{
    m_status = status;
    m_label->setText(rawValue(status));
    ViewStyle::setTextColor(m_label, SystemColors::current(SystemColor::secondaryLabel, this));
    m_label->adjustSize();
    setAccessibleName(tr("Status: %1").arg(rawValue(status)));
    setFixedWidth(sizeHint().width());
    m_label->move(8 + 10 + 5, (height() - m_label->height()) / 2);
    update();
}

// Left margin, ring, gap, label and right margin: a label 60 wide gives 8 + 10 + 5 + 60 + 8 = 91.
// applyStatus() puts the label at the same 23 and paintContent() draws the ring at 8, so the three
// must change together.
QSize StatusDropdownButton::sizeHint() const { return {8 + 10 + 5 + m_label->sizeHint().width() + 8, 22}; }

void StatusDropdownButton::paintContent(QPainter &painter, bool)
{
    paintRing(painter, QRectF(8, (height() - 10) / 2.0, 10, 10), m_status, false);
}

void StatusDropdownButton::activate()
{
    // Taking the focus ends an edit of the title or description, which writes it back first.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // A second activation while the popover exists closes it instead of opening another. The
    // guarded pointer turns null by itself when the popover is deleted.
    if (m_popover) {
        m_popover->close();
        return;
    }
    showPopover();
}

void StatusDropdownButton::showPopover()
{
    QPointer<StatusDropdownButton> self(this);
    auto *popover = new StatusPopoverController(m_models->document().status(), [self](NotebookStatus picked) {
        if (!self)
            return;
        // Closed before the status is written. WA_DeleteOnClose deletes through the event loop and
        // not inside close(), so the row whose click is being handled, and this callback with it,
        // last until the handler has returned.
        if (self->m_popover)
            self->m_popover->close();
        self->m_models->document().updateStatus(picked);
    }, this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The position below is worked out from the height, so the size must be settled first. A
    // popover 120 high goes to y = -124 relative to the button, which leaves a gap of 4 above it.
    popover->adjustSize();
    // Above the button, its leading edges aligned.
    popover->move(mapToGlobal(QPoint(0, -popover->height() - 4)));
    m_popover = popover;
    popover->show();
}

StatusPopoverController::StatusPopoverController(NotebookStatus currentStatus,
                                                 std::function<void(NotebookStatus)> onSelect, QWidget *parent)
    : QWidget(parent, Qt::Popup), m_currentStatus(currentStatus), m_onSelect(std::move(onSelect))
{
    setAccessibleName(tr("Status"));
    setFixedWidth(180);
    setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(0);
    // The rows are children of this popover and call back into it. The guarded pointer makes a
    // late click do nothing once the popover is gone.
    QPointer<StatusPopoverController> self(this);
    for (NotebookStatus status : allCases<NotebookStatus>()) {
        auto *row = new StatusOptionItem(status, status == currentStatus, [self, status] {
            if (self && self->m_onSelect)
                self->m_onSelect(status);
        }, this);
        stack->addWidget(row);
    }
}

StatusOptionItem::StatusOptionItem(NotebookStatus status, bool isSelected, std::function<void()> action, QWidget *parent)
    : HoverFillButton(parent), m_status(status), m_selected(isSelected), m_label(new QLabel(rawValue(status), this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(rawValue(status));
    m_label->setFont(ViewStyle::font(13));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewStyle::setTextColor(m_label, SystemColors::current(isSelected ? SystemColor::label : SystemColor::secondaryLabel, this));
    auto *layout = new QHBoxLayout(this);
    // The left margin of 30 keeps the ring clear of the text: paintContent() draws it 12 wide from
    // x = 10, then 8 stay free. Changing the ring there means changing this sum.
    layout->setContentsMargins(10 + 12 + 8, 6, 10, 6);
    layout->addWidget(m_label);
    connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void StatusOptionItem::paintContent(QPainter &painter, bool)
{
    paintRing(painter, QRectF(10, (height() - 12) / 2.0, 12, 12), m_status, m_selected);
}

NotebookHeaderViewController::NotebookHeaderViewController(NotebookTabModels *models,
                                                           NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_models(models), m_statusButton(new StatusDropdownButton(models, this)),
      m_titleField(new QLineEdit(this)),
      m_descriptionField(new DescriptionTextView(models->document().notebookDescription(),
                                                 [this](const QString &text) { m_models->document().updateDescription(text); },
                                                 this)),
      m_titleLoop([this] { applyTitle(); }), m_descriptionLoop([this] { applyDescription(); }),
      m_statusLoop([this] { m_statusButton->applyStatus(m_models->document().status()); }),
      m_editabilityLoop([this] { updateEditability(); })
{
    setObjectName(QStringLiteral("NotebookHeaderViewController"));
    // Set before editingFinished is connected, so filling the field writes nothing back.
    m_titleField->setText(models->document().title());
    m_titleField->setPlaceholderText(tr("Untitled Notebook"));
    m_titleField->setFont(ViewStyle::font(26, QFont::Bold));
    m_titleField->setFrame(false);
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    ViewStyle::setClearBase(m_titleField);
    m_titleField->setAccessibleName(tr("Notebook title"));
    // Written back once, when editing ends.
    connect(m_titleField, &QLineEdit::editingFinished, this, [this] {
        if (!m_titleField->isReadOnly())
            m_models->document().updateTitle(m_titleField->text());
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 4, 24, 20);
    layout->setSpacing(0);
    layout->addWidget(m_statusButton, 0, Qt::AlignLeft);
    layout->addWidget(m_titleField);
    layout->addSpacing(4);
    m_descriptionField->setFixedWidth(550);
    layout->addWidget(m_descriptionField, 0, Qt::AlignLeft);
    // Hiding the status keeps its row, so the title does not move.
    QSizePolicy keepRow = m_statusButton->sizePolicy();
    // By default a hidden widget gives up its place in the layout, and updateEditability() hides
    // this one whenever the notebook is read-only.
    keepRow.setRetainSizeWhenHidden(true);
    m_statusButton->setSizePolicy(keepRow);
    setTabOrder(m_statusButton, m_titleField);
    setTabOrder(m_titleField, m_descriptionField->textView());

    // Both run once by hand because the connections below only report later changes.
    applyColors();
    updateEditability();
    // Edits made in this header come back through these signals too, as do those of any other
    // header on the same document. Each signal only schedules its own call, which reads the value
    // from the document when it runs.
    connect(&models->document(), &NotebookDocument::titleChanged, this, [this] { m_titleLoop.schedule(); });
    connect(&models->document(), &NotebookDocument::notebookDescriptionChanged, this, [this] { m_descriptionLoop.schedule(); });
    connect(&models->document(), &NotebookDocument::statusChanged, this, [this] { m_statusLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isViewingPublishedChanged, this, [this] { m_editabilityLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isPublishPreviewingChanged, this, [this] { m_editabilityLoop.schedule(); });
    notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) { applyColors(); });
}

// Either state is enough to lock the header: viewing the published version or previewing before
// publishing.
bool NotebookHeaderViewController::isReadOnly() const
{
    return m_models->tabState().isViewingPublished() || m_models->tabState().isPublishPreviewing();
}

void NotebookHeaderViewController::applyTitle()
{
    // A value from elsewhere never replaces what the user is typing.
    if (!m_titleField->hasFocus())
        m_titleField->setText(m_models->document().title());
}

// Uses isEditing() and not the focus, since a read-only description can hold the focus for
// selecting text and should still follow the document.
void NotebookHeaderViewController::applyDescription()
{
    if (!m_descriptionField->isEditing())
        m_descriptionField->setText(m_models->document().notebookDescription());
}

void NotebookHeaderViewController::updateEditability()
{
    const bool readOnly = isReadOnly();
    m_titleField->setReadOnly(readOnly);
    m_descriptionField->textView()->setReadOnly(readOnly);
    // Comes after setReadOnly(), which sets the interaction flags itself. In the other order the
    // read-only text would lose selection by keyboard.
    m_descriptionField->textView()->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                                     : Qt::TextEditorInteraction);
    m_statusButton->setVisible(!readOnly);
}

void NotebookHeaderViewController::applyColors()
{
    ViewStyle::setTextColor(m_titleField, SystemColors::current(SystemColor::label, this));
    // Copied after the text colour is set, so that only the placeholder role changes.
    QPalette palette = m_titleField->palette();
    palette.setColor(QPalette::PlaceholderText, SystemColors::current(SystemColor::tertiaryLabel, this));
    m_titleField->setPalette(palette);
    ViewStyle::setTextColor(m_descriptionField->textView(), SystemColors::current(SystemColor::secondaryLabel, this));
    ViewStyle::setTextColor(m_descriptionField->placeholderLabel(), SystemColors::current(SystemColor::tertiaryLabel, this));
    // Passes the status already shown, so this renews colours only; a changed status arrives
    // through m_statusLoop.
    m_statusButton->applyStatus(m_statusButton->shownStatus());
}
