/*
 * Implements three prompt controls: a text field that grows with its text, a round send button and
 * a button that names a connection. The field wraps a text edit and filters its events, so that
 * Return calls onReturn and wheel turns go to the parent widget. Text changes and resizes both
 * lead to updateHeight, which fits the field to its laid-out text. The connection button takes its
 * labels, accessible name and width from the first entry of the list given to updateConnections.
 */
#include "ui/notebook/EmptyStateInputControls.h"

#include "model/Connection.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <cmath>

namespace {

// One font for every prompt input, made once.
const QFont &inputFont()
{
    // Made on the first call rather than at program start, since a QFont needs the application
    // object to exist.
    static const QFont font = ViewStyle::font(15);
    return font;
}

} // namespace

// Paste and drop both come through here, so only their plain text gets in. A source without text
// inserts nothing.
void EmptyStatePlainPasteTextView::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertPlainText(source->text());
}

EmptyStateInputTextView::EmptyStateInputTextView(QWidget *parent)
    : QWidget(parent), m_textView(new EmptyStatePlainPasteTextView(this))
{
    const QFontMetricsF metrics(inputFont());
    m_singleLineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));

    m_textView->setAcceptRichText(true);
    m_textView->setUndoRedoEnabled(true);
    m_textView->setFont(inputFont());
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Without a margin the document's height is the height of the text alone, which updateHeight
    // relies on to fit a single line.
    m_textView->document()->setDocumentMargin(0);
    m_textView->document()->setDefaultFont(inputFont());
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAttribute(Qt::WA_TranslucentBackground);
    ViewStyle::setClearBase(m_textView);
    ViewStyle::setClearBase(m_textView->viewport());
    m_textView->setAccessibleName(tr("Ask a data question"));
    // A question has no use for tab characters; Tab goes on to the prompt's other controls.
    m_textView->setTabChangesFocus(true);
    // Both filters are needed: key events arrive at the text edit, wheel events at its viewport.
    m_textView->installEventFilter(this);
    m_textView->viewport()->installEventFilter(this);
    setFocusProxy(m_textView);
    connect(m_textView, &QTextEdit::textChanged, this, [this] {
        updateHeight();
        if (onTextChanged)
            onTextChanged();
    });
    setFixedHeight(m_singleLineHeight);
    m_textView->setGeometry(0, 0, width(), m_singleLineHeight);
}

QString EmptyStateInputTextView::text() const { return m_textView->toPlainText(); }

QSize EmptyStateInputTextView::sizeHint() const { return {200, std::max(m_lastKnownHeight, m_singleLineHeight)}; }

void EmptyStateInputTextView::updateHeight()
{
    // Without a width the text can't be wrapped sensibly; resizeEvent calls again once there is
    // one.
    if (width() <= 0)
        return;
    QTextDocument *document = m_textView->document();
    document->setTextWidth(width());
    // Rounded up so the last line isn't clipped: a document 53.2 high takes 54. Beyond maxHeight
    // the field stops growing, and an empty text still takes one line.
    const int used = std::min(int(std::ceil(document->size().height())), maxHeight);
    const int height = std::max(used, m_singleLineHeight);
    if (std::abs(height - m_lastKnownHeight) <= 0.5)
        return;
    // Stored before setFixedHeight, because the resize that follows can call updateHeight again.
    // That inner call then finds the height unchanged and returns, which ends the recursion.
    m_lastKnownHeight = height;
    setFixedHeight(height);
    m_textView->setGeometry(0, 0, width(), height);
}

void EmptyStateInputTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_textView->setGeometry(0, 0, width(), std::max(height(), m_singleLineHeight));
    updateHeight();
}

// Left unaccepted, so Qt passes a wheel turn on the wrapper itself to the parent.
void EmptyStateInputTextView::wheelEvent(QWheelEvent *event) { event->ignore(); }

bool EmptyStateInputTextView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        // Handed on as it came: what lies under the prompt scrolls, the text never does.
        if (QWidget *below = parentWidget())
            QCoreApplication::sendEvent(below, event);
        return true;
    }
    if (watched == m_textView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift with Return breaks the line. Return alone is swallowed even when onReturn
            // isn't set, so it never adds a line.
            if (key->modifiers() & Qt::ShiftModifier)
                m_textView->textCursor().insertText(QStringLiteral("\n"));
            else if (onReturn)
                onReturn();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

EmptyStateSendButton::EmptyStateSendButton(QWidget *parent) : ToolbarPressButton(parent)
{
    setFixedSize(32, 32);
    setCornerRadius(16);
    setAccessibleName(tr("Send"));
}

void EmptyStateSendButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

QColor EmptyStateSendButton::backgroundColor(bool dark) const
{
    return NotebookColors::sendButtonFill(dark, m_active, isHovering());
}

qreal EmptyStateSendButton::backgroundOpacity() const { return m_active && isHovering() ? 0.8 : 1.0; }

QColor EmptyStateSendButton::fillColor(bool dark) const
{
    // The hover opacity multiplies the fill's own alpha instead of replacing it: an alpha of 0.5
    // becomes 0.4 at 0.8.
    return SystemColors::withOpacity(backgroundColor(dark), backgroundColor(dark).alphaF() * backgroundOpacity());
}

QColor EmptyStateSendButton::iconTint(bool dark) const { return NotebookColors::sendButtonIcon(dark, m_active); }

void EmptyStateSendButton::paintContent(QPainter &painter, bool dark)
{
    const QPixmap arrow = SymbolImage::pixmap(QStringLiteral("arrow.up"), 14, iconTint(dark), devicePixelRatioF());
    if (arrow.isNull())
        return;
    // The size without the screen's pixel ratio is needed to centre it: a 28-pixel arrow at ratio
    // 2 counts as 14 and lands 9 from the left edge.
    const QSizeF size = arrow.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), arrow);
}

EmptyStateConnectionButton::EmptyStateConnectionButton(QWidget *parent)
    : ToolbarPressButton(parent), m_emptyLabel(new QLabel(tr("Connection"), this)), m_singleIconView(new QLabel(this)),
      m_singleNameLabel(new QLabel(this))
{
    setCornerRadius(6);
    setAccessibleName(tr("Connection"));
    m_emptyLabel->setFont(ViewStyle::font(13));
    m_singleNameLabel->setFont(ViewStyle::font(13));
    m_singleIconView->setAlignment(Qt::AlignCenter);
    m_singleIconView->hide();
    m_singleNameLabel->hide();
    // Clicks and hovering pass through the labels to the button beneath.
    for (QLabel *label : {m_emptyLabel, m_singleIconView, m_singleNameLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabelWidth = m_emptyLabel->sizeHint().width();
    m_width = m_emptyLabelWidth + 6;
    setFixedHeight(26);
    setFixedWidth(m_width);
    applyLabelColors();
    layoutLabels();
}

QSize EmptyStateConnectionButton::sizeHint() const { return {m_width, 26}; }

void EmptyStateConnectionButton::updateConnections(const QList<std::shared_ptr<Connection>> &connections)
{
    m_hasConnections = !connections.isEmpty();
    // Kept after this call because recolouring and eliding need the connection again; the shared
    // pointer keeps it alive meanwhile.
    m_shown = m_hasConnections ? connections.first() : nullptr;
    if (!m_hasConnections) {
        m_emptyLabel->show();
        m_singleIconView->hide();
        m_singleNameLabel->hide();
        m_width = m_emptyLabelWidth + 6;
        setAccessibleName(tr("Connection"));
    } else {
        const std::shared_ptr<Connection> &connection = connections.first();
        m_emptyLabel->hide();
        m_singleIconView->show();
        m_singleNameLabel->show();
        // The full name has to be set before measuring, since layoutLabels may have left a
        // shortened one in the label.
        m_singleNameLabel->setText(connection->name());
        // The 26 covers the 22 before the name and 4 after it, so a name 60 wide makes the button
        // 86. Names wider than maxNameWidth are cut in layoutLabels.
        m_width = std::min(m_singleNameLabel->sizeHint().width(), maxNameWidth) + 26;
        setAccessibleName(tr("Connection: %1").arg(connection->name()));
    }
    setFixedWidth(m_width);
    applyLabelColors();
    // Called directly because an unchanged width brings no resize event, yet the new name still
    // has to be laid out and elided.
    layoutLabels();
    update();
}

void EmptyStateConnectionButton::applyLabelColors()
{
    const bool dark = AppearanceService::isDarkFor(this);
    ViewStyle::setTextColor(m_emptyLabel, SystemColors::color(SystemColor::secondaryLabel, dark));
    ViewStyle::setTextColor(m_singleNameLabel, SystemColors::color(SystemColor::label, dark));
    if (m_shown) {
        const QString asset = rawValue(m_shown->databaseType());
        m_singleIconView->setPixmap(SymbolImage::pixmap(asset, 14, SystemColors::databaseTypeColor(m_shown->databaseType()),
                                                        devicePixelRatioF()));
    }
}

void EmptyStateConnectionButton::layoutLabels()
{
    const int h = 26;
    const QSize empty = m_emptyLabel->sizeHint();
    m_emptyLabel->setGeometry(6, (h - empty.height()) / 2, std::min(empty.width(), m_width - 6), empty.height());
    m_singleIconView->setGeometry(4, (h - 14) / 2, 14, 14);
    const int nameHeight = m_singleNameLabel->sizeHint().height();
    // The name is cut at its end once it passes the button's room.
    const int nameWidth = std::max(0, m_width - 22 - 4);
    m_singleNameLabel->setGeometry(22, (h - nameHeight) / 2, nameWidth, nameHeight);
    const QFontMetrics metrics(m_singleNameLabel->font());
    // Elided from the connection's name, not from the label's text, so repeated layouts don't cut
    // an already shortened name and a wider button can show more of it.
    if (m_shown)
        m_singleNameLabel->setText(metrics.elidedText(m_shown->name(), Qt::ElideRight, nameWidth));
}

QColor EmptyStateConnectionButton::fillColor(bool dark) const
{
    return isHovering() ? NotebookColors::connectionButtonHover(dark) : QColor(Qt::transparent);
}

void EmptyStateConnectionButton::changeEvent(QEvent *event)
{
    ToolbarPressButton::changeEvent(event);
    // The text colours are fixed values chosen for one appearance, so they have to be set again
    // when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        applyLabelColors();
}

void EmptyStateConnectionButton::resizeEvent(QResizeEvent *event)
{
    ToolbarPressButton::resizeEvent(event);
    layoutLabels();
}
