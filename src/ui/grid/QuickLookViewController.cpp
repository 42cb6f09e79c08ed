/*
 * Shows one cell's value in a popup editor beside the cell, with JSON laid out and coloured, and
 * hands an edited text back through callbacks. The constructor builds the widgets and picks a
 * starting size; present() places the popup, and showEvent() then fixes which side of the cell it
 * is on and fits the size to the room there. Drags of the grip pass through the same
 * applyContentSize(), which also records the size for the next popover. The anchor fields
 * positioningView and positioningRect must therefore be set before present(). Buttons and keys
 * both end in save() or cancel(), which ask the owner to dismiss the popover.
 */
#include "ui/grid/QuickLookViewController.h"

#include "platform/UserDefaults.h"
#include "ui/editor/Theme.h"
#include "ui/grid/QuickLookJsonFormatting.h"
#include "ui/grid/QuickLookResizeHandleView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

// Colours the whole text's JSON tokens; the scan needs the whole text, so it runs once per change
// and each block takes its part.
class QuickLookHighlighter : public QSyntaxHighlighter {
public:
    // Colours the view's text in the appearance the view is shown in.
    explicit QuickLookHighlighter(QPlainTextEdit *view) : QSyntaxHighlighter(view->document()), m_view(view) { }

    // Text that doesn't start with a brace or bracket leaves the list empty, and rehighlight()
    // then takes the old colours away. Qt also recolours edited blocks by itself, using the ranges
    // of the previous scan, so every edit needs a new rescan.
    void rescan(const QString &text)
    {
        m_ranges.clear();
        if (text.trimmed().startsWith(QLatin1Char('{')) || text.trimmed().startsWith(QLatin1Char('[')))
            m_ranges = QuickLookJsonFormatting::highlightJSON(text);
        rehighlight();
    }

protected:
    void highlightBlock(const QString &blockText) override
    {
        const bool dark = AppearanceService::isDarkFor(m_view);
        const Theme &theme = dark ? Theme::standardDark() : Theme::standardLight();
        // Block positions can be compared with offsets into toPlainText(), because each block
        // separator takes one character in both.
        const qsizetype start = currentBlock().position();
        const qsizetype end = start + blockText.size();
        for (const QuickLookJsonFormatting::TokenRange &range : m_ranges) {
            if (range.start + range.length <= start || range.start >= end)
                continue;
            QColor colour;
            switch (range.kind) {
            case QuickLookJsonFormatting::TokenKind::key: colour = SystemColors::color(NamedTint::quickLookJsonKey, dark); break;
            case QuickLookJsonFormatting::TokenKind::string: colour = SystemColors::color(NamedTint::quickLookJsonString, dark); break;
            case QuickLookJsonFormatting::TokenKind::number: colour = theme.numberColour(); break;
            case QuickLookJsonFormatting::TokenKind::literal: colour = theme.keywordColour(); break;
            case QuickLookJsonFormatting::TokenKind::colon: colour = theme.operatorColour(); break;
            case QuickLookJsonFormatting::TokenKind::punctuation: colour = theme.symbolColour(); break;
            }
            // Cuts the token to this block and makes it block-relative. A token at 10 with length
            // 5, in a block starting at 12 with 20 characters, gives from 0 and to 3.
            const qsizetype from = qMax(range.start, start) - start;
            const qsizetype to = qMin(range.start + range.length, end) - start;
            setFormat(int(from), int(to - from), colour);
        }
    }

private:
    QPlainTextEdit *m_view;
    QList<QuickLookJsonFormatting::TokenRange> m_ranges;
};

// Draws the rounded panel behind the text, which shows through because the text view's own
// background is transparent.
class EditorContainer : public QuickLookHoverTrackingView {
public:
    using QuickLookHoverTrackingView::QuickLookHoverTrackingView;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        const QColor fill = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::black, true), 0.6)
                                 : SystemColors::withOpacity(SystemColors::color(SystemColor::controlBackground, false), 0.86);
        painter.setPen(SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.1));
        painter.setBrush(fill);
        // The half-pixel inset centres the one-pixel outline on the pixels, so it stays sharp and
        // isn't cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The button has no parent yet, so the appearance is read from the host. The layout it's added to
// later gives it a parent.
QPushButton *makeButton(const QString &title, const QString &badge, bool primary, const QWidget *host)
{
    auto *button = new QPushButton(title + QStringLiteral("  ") + badge);
    // The badge shows the key; the name is what the button does.
    button->setAccessibleName(title);
    QFont font;
    font.setPixelSize(12);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    const bool dark = AppearanceService::isDarkFor(host);
    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    const QColor text = primary ? SystemColors::color(SystemColor::textBackground, dark)
                                : SystemColors::color(SystemColor::label, dark);
    const QColor fill = primary ? accent : SystemColors::withOpacity(SystemColors::color(dark ? NamedTint::white : NamedTint::black, dark), 0.08);
    const QColor disabled = SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.25);
    // HexArgb keeps the alpha part; a plain colour name would turn the 0.08 and 0.25 tints opaque.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                                         " padding: 6px 14px; } QPushButton:disabled { color: %3; background: %4; }")
                              .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                                   SystemColors::color(SystemColor::secondaryLabel, dark).name(QColor::HexArgb),
                                   disabled.name(QColor::HexArgb)));
    return button;
}

} // namespace

// Deletion is deferred, so this may run from one of the popover's own callbacks, such as a button
// click that ends in onDismiss: the object lives until control is back in the event loop. A
// repeated deleteLater() on the same object does no harm.
void QuickLookPopoverController::close()
{
    if (popover) {
        popover->close();
        popover->deleteLater();
    }
    popover.clear();
}

// The size remembered in this controller wins over the stored one, and 450 by 150 is the last
// resort. There is no upper limit here; present() clamps the result to the screen.
QSizeF QuickLookPopoverController::initialSize(UserDefaults *defaults) const
{
    if (rememberedSize)
        return *rememberedSize;
    if (defaults) {
        using View = QuickLookViewController;
        const auto width = defaults->value(View::contentWidthKey);
        const auto height = defaults->value(View::contentHeightKey);
        // The stored pair is taken whole or not at all: a missing, non-numeric or too small width
        // also discards a good height.
        if (width && height && width->is_number() && height->is_number() && width->get<double>() >= View::minimumWidth
            && height->get<double>() >= View::minimumHeight)
            return QSizeF(width->get<double>(), height->get<double>());
    }
    return QSizeF(450, 150);
}

QuickLookViewController::QuickLookViewController(const QString &column, const QString &text, Callbacks callbacks,
                                                 bool canSave, UserDefaults *defaults,
                                                 QuickLookPopoverController &controller, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_callbacks(std::move(callbacks)), m_defaults(defaults),
      m_controller(&controller), m_canSave(canSave)
{
    setObjectName(QStringLiteral("QuickLookViewController"));
    // Qt closes a popup when the mouse is pressed outside it, and with this attribute that also
    // deletes the object. Pointers to it must be guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // A screen reader reads the popover as a window of its own, named for its column.
    setWindowTitle(tr("Quick Look: %1").arg(column));
    m_displayedInitialContent = QuickLookJsonFormatting::formatForDisplay(text);
    // True when formatting changed the text, as with compact JSON that is now spread over lines;
    // Save is then enabled from the start. Plain text such as hello stays the same, so Save waits
    // for an edit.
    m_allowsSaveWithoutTextChanges = m_displayedInitialContent != text;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    m_editorContainer = new EditorContainer(this);
    auto *editorLayout = new QVBoxLayout(m_editorContainer);
    editorLayout->setContentsMargins(1, 1, 1, 1);
    m_textView = new QPlainTextEdit(m_editorContainer);
    m_textView->setObjectName(QStringLiteral("QuickLookTextView"));
    m_textView->setAccessibleName(tr("Value of %1").arg(column));
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_textView->document()->setDocumentMargin(8);
    QFont font;
    font.setPixelSize(13);
    m_textView->setFont(font);
    m_textView->setPlainText(m_displayedInitialContent);
    m_textView->setReadOnly(!canSave);
    m_textView->installEventFilter(this);
    editorLayout->addWidget(m_textView);
    root->addWidget(m_editorContainer, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("QuickLookMessage"));
    m_message->setWordWrap(true);
    m_message->hide();
    bar->addWidget(m_message, 1);
    bar->addStretch();
    QPushButton *cancelButton = makeButton(tr("Cancel"), QStringLiteral("ESC"), false, this);
    cancelButton->setObjectName(QStringLiteral("QuickLookCancel"));
    bar->addWidget(cancelButton);
    m_saveButton = makeButton(tr("Save"), QStringLiteral("Ctrl⏎"), true, this);
    m_saveButton->setObjectName(QStringLiteral("QuickLookSave"));
    m_saveButton->setVisible(canSave);
    bar->addWidget(m_saveButton);
    auto *barHost = new QWidget(this);
    barHost->setFixedHeight(28);
    barHost->setLayout(bar);
    root->addWidget(barHost);
    connect(cancelButton, &QPushButton::clicked, this, &QuickLookViewController::cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &QuickLookViewController::save);

    m_resizeHandle = new QuickLookResizeHandleView(this);
    // The lambdas hold a guarded pointer, so a callback that fires after the popover is gone does
    // nothing, and currentSize falls back to the default size.
    QPointer<QuickLookViewController> self(this);
    m_resizeHandle->currentSize = [self] { return self ? self->m_contentSize : QSizeF(450, 150); };
    m_resizeHandle->onResizeStart = [self] {
        if (self && self->m_callbacks.onResizeStart)
            self->m_callbacks.onResizeStart();
    };
    m_resizeHandle->onResize = [self](qreal w, qreal h) {
        if (self)
            self->applyContentSize(w, h);
    };
    m_resizeHandle->onResizeEnd = [self] {
        if (!self)
            return;
        if (self->m_callbacks.onResizeEnd)
            self->m_callbacks.onResizeEnd();
        // During the drag the handle holds the mouse, so the editor may have missed enter and
        // leave events.
        self->m_editorContainer->refreshHoverState();
    };
    // The argument isn't needed: updateResizeHandleVisibility() asks the handle, which changes its
    // drag state before reporting it.
    m_resizeHandle->onDragStateChange = [self](bool) {
        if (self)
            self->updateResizeHandleVisibility();
    };
    m_resizeHandle->onHoverChange = [self](bool hovered) {
        if (!self)
            return;
        self->m_isResizeHandleHovered = hovered;
        self->updateResizeHandleVisibility();
    };
    m_editorContainer->onHoverChange = [self](bool hovered) {
        if (!self)
            return;
        self->m_isEditorHovered = hovered;
        self->updateResizeHandleVisibility();
    };

    m_highlighter = new QuickLookHighlighter(m_textView);
    // Connected after setPlainText() and after the highlighter and Save button exist, so loading
    // the value isn't taken for an edit and textDidChange() finds both ready.
    connect(m_textView, &QPlainTextEdit::textChanged, this, &QuickLookViewController::textDidChange);
    m_contentSize = controller.initialSize(defaults);
    resize(m_contentSize.toSize());
    m_saveButton->setEnabled(canSave && m_allowsSaveWithoutTextChanges);
    applySyntaxHighlighting();
    updateResizeHandleVisibility();
}

bool QuickLookViewController::isSaveEnabled() const
{
    return m_canSave && m_saveButton->isEnabled();
}

// The flag makes textDidChange() ignore the signals that colouring raises; otherwise each pass
// would start another. The earlier value is put back at the end, so a nested call can't clear the
// flag too soon.
void QuickLookViewController::applySyntaxHighlighting()
{
    // Colouring changes formats only, yet the document reports it as a change too.
    const bool wasHighlighting = std::exchange(m_isHighlighting, true);
    if (!wasHighlighting)
        static_cast<QuickLookHighlighter *>(m_highlighter)->rescan(m_textView->toPlainText());
    m_isHighlighting = wasHighlighting;
}

void QuickLookViewController::textDidChange()
{
    if (m_isHighlighting)
        return;
    applySyntaxHighlighting();
    m_saveButton->setEnabled(m_canSave
                             && (m_allowsSaveWithoutTextChanges || m_textView->toPlainText() != m_displayedInitialContent));
}

void QuickLookViewController::updateResizeHandleVisibility()
{
    m_resizeHandle->setGripVisible(m_isEditorHovered || m_isResizeHandleHovered || m_resizeHandle->isDragging());
    // Its right and bottom edges reach 6 points past the editor's.
    const QRect editor = m_editorContainer->geometry();
    // QRect::right() is the last pixel inside, hence the + 1. With right() at 441 the handle
    // starts at 441 + 7 - 28 = 420 and ends at 447. With the default inset, the arc's centre then
    // lies 12 points in from the editor's edges, matching the panel's corner radius.
    m_resizeHandle->move(editor.right() + 1 + 6 - QuickLookResizeHandleView::handleSize,
                         editor.bottom() + 1 + 6 - QuickLookResizeHandleView::handleSize);
    m_resizeHandle->raise();
}

QRect QuickLookViewController::visibleScreenFrame() const
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1200, 900);
}

// A null positioningRect stands for the whole view. Without a view the result is a null rectangle.
QRect QuickLookViewController::anchorOnScreen() const
{
    if (!positioningView)
        return {};
    const QRect local = positioningRect.isNull() ? positioningView->rect() : positioningRect;
    return QRect(positioningView->mapToGlobal(local.topLeft()), local.size());
}

// Until a side is locked, this is 70 percent of the screen height, at most 720: 630 on a 900-high
// screen. After that it's the room between the cell and the screen edge on that side, less 8. With
// visible.bottom() at 899 and anchor.bottom() at 299, that leaves 592. The minimum height wins
// over both.
qreal QuickLookViewController::availableContentHeight() const
{
    const QRect visible = visibleScreenFrame();
    const qreal fallback = qMax(qMin(0.7 * visible.height(), 720.0), minimumHeight);
    if (!m_lockedPlacement || !positioningView)
        return fallback;
    const QRect anchor = anchorOnScreen();
    // y grows downwards on screen here.
    const qreal space = *m_lockedPlacement == ResizeHandlePlacement::bottomTrailing
                            ? visible.bottom() - anchor.bottom()
                            : anchor.top() - visible.top();
    return qMax(space - 8, minimumHeight);
}

// On a 1200 by 900 screen the caps are 900 by 630, and the height may be cut further by the room
// beside the cell. The caps are never below the minimum, so on a tiny screen the minimum size
// still holds.
QSizeF QuickLookViewController::clampedSize(qreal width, qreal height) const
{
    const QRect visible = visibleScreenFrame();
    const qreal maxWidth = qMax(qMin(0.75 * visible.width(), 1000.0), minimumWidth);
    const qreal maxHeight = qMax(qMin(0.7 * visible.height(), 720.0), minimumHeight);
    const qreal capped = qMin(availableContentHeight(), maxHeight);
    return QSizeF(qMin(width <= minimumWidth ? minimumWidth : width, maxWidth),
                  qMin(height <= minimumHeight ? minimumHeight : height, capped));
}

void QuickLookViewController::applyContentSize(qreal width, qreal height)
{
    // Must come before clampedSize(), whose height limit depends on the locked side.
    lockResizeHandlePlacementIfNeeded();
    const QSizeF size = clampedSize(width, height);
    // The widget's real size is compared too, since it can differ from m_contentSize. When both
    // match, nothing is stored and onResize isn't called.
    if (size == m_contentSize && this->size() == size.toSize())
        return;
    m_contentSize = size;
    if (m_controller)
        m_controller->rememberedSize = size;
    if (m_defaults) {
        m_defaults->set(contentWidthKey, size.width());
        m_defaults->set(contentHeightKey, size.height());
    }
    QRect frame = geometry();
    // Keeps the bottom edge next to the cell: with bottom() at 499 and a height of 200, the top
    // moves to 300. An unset placement compares unequal, so the top-left corner then stays put.
    if (m_lockedPlacement == ResizeHandlePlacement::topTrailing && isVisible())
        frame.setTop(frame.bottom() + 1 - int(size.height())); // grows upwards, away from the cell
    frame.setSize(size.toSize());
    setGeometry(frame);
    updateResizeHandleVisibility();
    if (m_callbacks.onResize)
        m_callbacks.onResize(size.width(), size.height());
}

// Decides once and keeps the answer, so the popup can't switch its growing direction in the middle
// of a drag. Both widgets must be visible, as the choice rests on their actual screen positions.
// If popup and cell overlap, their vertical centres decide.
void QuickLookViewController::lockResizeHandlePlacementIfNeeded()
{
    if (m_lockedPlacement || !isVisible() || !positioningView || !positioningView->isVisible())
        return;
    const QRect anchor = anchorOnScreen();
    const QRect popup = geometry();
    if (popup.bottom() <= anchor.top())
        m_lockedPlacement = ResizeHandlePlacement::topTrailing;
    else if (popup.top() >= anchor.bottom())
        m_lockedPlacement = ResizeHandlePlacement::bottomTrailing;
    else
        m_lockedPlacement = anchor.center().y() < popup.center().y() ? ResizeHandlePlacement::bottomTrailing
                                                                      : ResizeHandlePlacement::topTrailing;
}

void QuickLookViewController::present()
{
    const QRect anchor = anchorOnScreen();
    const QRect visible = visibleScreenFrame();
    QSizeF size = clampedSize(m_contentSize.width(), m_contentSize.height());
    QPoint origin(anchor.left(), anchor.bottom() + 1);
    // Moves above the cell only if the popup would overflow below and fits above. With the cell
    // from 670 to 700, a height of 300 and visible.bottom() at 899, 701 + 300 is too far down, so
    // the top goes to 370. If neither side fits it stays below, and showEvent() shrinks it towards
    // the minimum height.
    if (origin.y() + size.height() > visible.bottom() && anchor.top() - size.height() >= visible.top())
        origin.setY(anchor.top() - int(size.height()));
    // The inner qMax keeps the upper bound from falling below the lower one, which qBound
    // requires, when the popup is wider than the screen.
    origin.setX(qBound(visible.left(), origin.x(), qMax(visible.left(), visible.right() - int(size.width()))));
    setGeometry(QRect(origin, size.toSize()));
    show();
}

void QuickLookViewController::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // isVisible() is already true inside showEvent(), so the side can be locked now, and the size
    // is then clamped again with the room on that side.
    lockResizeHandlePlacementIfNeeded();
    applyContentSize(m_contentSize.width(), m_contentSize.height());
    applySyntaxHighlighting();
    // The popup may open under a resting pointer, so hover is read directly before the grip's
    // visibility is worked out.
    m_editorContainer->refreshHoverState();
    updateResizeHandleVisibility();
    m_textView->setFocus(Qt::PopupFocusReason);
    QTextCursor cursor = m_textView->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_textView->setTextCursor(cursor);
}

void QuickLookViewController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Enter on the number pad carries KeypadModifier, so it's masked out. Control must then be the
    // sole modifier; Ctrl+Shift+Return isn't a save.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // The key is used up even when Save is disabled, so it never reaches the text as a line
        // break.
        if (isSaveEnabled())
            save();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool QuickLookViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Escape and Ctrl+Return reach the popover before the text takes them.
    if (watched == m_textView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool commandReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                                   && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->key() == Qt::Key_Escape || commandReturn) {
            // Calls the popover's own handler directly; returning true then stops the event from
            // reaching the text view.
            keyPressEvent(key);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// An onSave that returns false keeps the popover open with the text intact, so the user can
// correct it. The text goes out through formatForSave(), so laid-out JSON is made compact again.
// The callbacks are optional, and a missing one is skipped.
void QuickLookViewController::save()
{
    if (!m_canSave)
        return;
    const QString text = m_textView->toPlainText();
    // Opening and closing changes nothing: only an edited text is handed back.
    if (text != m_displayedInitialContent && m_callbacks.onSave
        && !m_callbacks.onSave(QuickLookJsonFormatting::formatForSave(text)))
        return;
    if (m_callbacks.onDismiss)
        m_callbacks.onDismiss();
}

void QuickLookViewController::cancel()
{
    if (m_callbacks.onDismiss)
        m_callbacks.onDismiss();
}

// An empty message hides the label.
void QuickLookViewController::showMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}
