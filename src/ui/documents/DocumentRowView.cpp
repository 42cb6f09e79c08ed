/*
 * Shows one document as a card and runs its edit, save and delete cycle. m_pendingAction is the
 * central state: togglePendingAction changes it, showContent then swaps the tree and the editor,
 * updateButtons copies the state to the hover bar, and paintEvent blends the outline colours.
 * commitPendingAction marks the card busy and awaits the save or the deletion; success ends the
 * pending action, while a failure leaves it pending and shows an error. The card can be destroyed
 * while a coroutine is suspended, so each coroutine holds a QPointer to it and tests that before
 * touching members again.
 */
#include "ui/documents/DocumentRowView.h"

#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/documents/MongoDocumentText.h"
#include "ui/documents/DocumentEditView.h"
#include "ui/documents/DocumentKeyValueList.h"
#include "ui/documents/HoverActionButtons.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>
#include <QVBoxLayout>

namespace {

// Names the cell whose metadata carries the document's JSON text. saveEditedDocument spells out
// the same key as a literal, so the two must change together.
const QString formattedDocumentKey = QStringLiteral("__formattedDocument");

// The border and glow colours of a card by its pending action.
std::pair<QColor, QColor> outlineColours(const std::optional<DocumentAction> &action, bool dark)
{
    if (action == DocumentAction::update) {
        const QColor orange = SystemColors::color(SystemColor::systemOrange, dark);
        return {SystemColors::withOpacity(orange, 0.7), SystemColors::withOpacity(orange, 0.8)};
    }
    if (action == DocumentAction::delete_) {
        const QColor red = SystemColors::color(SystemColor::systemRed, dark);
        return {SystemColors::withOpacity(red, 0.7), red};
    }
    // Without a pending action the glow is the separator colour at zero alpha. paintEvent skips
    // such a glow, and a blend to or from it fades in or out.
    QColor clear = SystemColors::color(SystemColor::separator, dark);
    clear.setAlpha(0);
    return {SystemColors::color(SystemColor::separator, dark), clear};
}

} // namespace

// The page must be non-null, because the initializer list already reads the _id cell through
// m_page. That works only while m_page is declared before m_idCell in the class, since members are
// initialized in declaration order.
DocumentRowView::DocumentRowView(std::shared_ptr<QueryResult> page, qint64 index, ConnectionInstance *instance,
                                 DatabaseTab *tab, Refresh onRefresh, NotificationCenter &notifications,
                                 QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_page(std::move(page)), m_index(index), m_instance(instance),
      m_tab(tab), m_onRefresh(std::move(onRefresh)), m_idCell(m_page->cell(index, QStringLiteral("_id")))
{
    setObjectName(QStringLiteral("DocumentRowView"));
    setAttribute(Qt::WA_Hover);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(2);

    m_copyFeedbackTimer = new QTimer(this);
    m_copyFeedbackTimer->setSingleShot(true);
    m_copyFeedbackTimer->setInterval(copyFeedbackMilliseconds);
    connect(m_copyFeedbackTimer, &QTimer::timeout, this, [this] {
        m_showCopyFeedback = false;
        updateButtons();
    });

    // The card spring of the pending action's colours: about 0.3 s, settling without bounce.
    m_colourChange = new QVariantAnimation(this);
    m_colourChange->setStartValue(0.0);
    m_colourChange->setEndValue(1.0);
    m_colourChange->setDuration(300);
    m_colourChange->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only triggers repaints; paintEvent reads its current value to mix the colours.
    connect(m_colourChange, &QVariantAnimation::valueChanged, this, [this] { update(); });

    m_buttons = new HoverActionButtons(this);
    m_buttons->onEdit = [this] { markPendingAction(DocumentAction::update); };
    m_buttons->onCopy = [this] { copyToClipboard(); };
    m_buttons->onClone = [this] { copyToClipboard(); };
    m_buttons->onDelete = [this] { markPendingAction(DocumentAction::delete_); };
    // The returned task is not awaited here. The save and delete coroutines catch the failures of
    // their database calls and show them on the card.
    m_buttons->onSave = [this] { commitPendingAction(); };
    m_buttons->onCancel = [this] { cancelPendingAction(); };
    // Must come after m_buttons is created, because showContent raises the bar above the content.
    showContent();
    updateButtons(false);
}

DocumentRowView::~DocumentRowView() = default;

QString DocumentRowView::formattedJSON() const
{
    const std::optional<QueryRowInfo> cell = m_page->cell(m_index, formattedDocumentKey);
    if (cell && cell->metadata()) {
        if (const MongoFormattedDocumentPayload *payload = cell->metadata()->documentPayload())
            return payload->jsonString;
    }
    return QStringLiteral("{}");
}

void DocumentRowView::setEditingJSON(const QString &text)
{
    // The editor's own binding writes m_editingJSON directly, so typing does not pass through
    // here. The refresh serves text set from outside, and equal text leaves the editor alone.
    if (m_editingJSON == text)
        return;
    m_editingJSON = text;
    if (m_editor)
        m_editor->refresh();
}

// Sets the action, or clears it when the same one is already pending. With update pending,
// toggling delete_ switches to delete_, and toggling delete_ again leaves nothing pending. There
// is no busy check here, which lets the save and delete coroutines end their own action while the
// card is still busy.
void DocumentRowView::togglePendingAction(DocumentAction action)
{
    // Has to be taken before the change: paintEvent blends from this action's colours to the new
    // one's.
    m_previousAction = m_pendingAction;
    if (!m_pendingAction || *m_pendingAction != action) {
        m_pendingAction = action;
        // Filled before showContent runs, because the editor created there reads its text from
        // m_editingJSON. Each new edit therefore starts from the page's text and drops an earlier
        // cancelled draft.
        if (action == DocumentAction::update)
            m_editingJSON = formattedJSON();
    } else {
        m_pendingAction.reset();
    }
    showContent();
    m_showActionButton = m_isCardHovered || m_pendingAction.has_value();
    updateButtons();
    // Stopping first makes a toggle during a running animation start again from 0.
    m_colourChange->stop();
    m_colourChange->start();
    emit pendingActionChanged();
}

void DocumentRowView::markPendingAction(DocumentAction action)
{
    if (m_busy)
        return;
    togglePendingAction(action);
}

void DocumentRowView::cancelPendingAction()
{
    if (m_busy || !m_pendingAction)
        return;
    // Toggling the action that is already pending takes the clearing branch, which also brings the
    // tree back after an edit.
    togglePendingAction(*m_pendingAction);
}

QCoro::Task<void> DocumentRowView::commitPendingAction()
{
    if (m_busy || !m_pendingAction)
        co_return;
    QPointer<DocumentRowView> self(this);
    // Set before the first suspension, so a second click on Save returns at the check above, and
    // marking or cancelling cannot change m_pendingAction under the running operation.
    setBusy(true);
    if (*m_pendingAction == DocumentAction::delete_)
        co_await deleteMarkedDocument();
    else
        co_await saveEditedDocument();
    // The card may have been deleted during the await, for example by the reload that follows a
    // deletion.
    if (self)
        self->setBusy(false);
}

void DocumentRowView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateButtons();
    emit busyChanged();
}

QString DocumentRowView::collectionName() const
{
    if (!m_tab)
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No collection selected"));
    return m_tab->name();
}

DatabaseRecordID DocumentRowView::recordID() const
{
    // failInvalidData has to throw, since the next statement dereferences the cell and its value.
    if (!m_idCell || !m_idCell->value())
        MongoDocumentText::failInvalidData();
    return DatabaseRecordID{QStringLiteral("_id"), *m_idCell->value()};
}

QCoro::Task<void> DocumentRowView::saveEditedDocument()
{
    QPointer<DocumentRowView> self(this);
    // A copy, so that changes to m_editingJSON during the write cannot make the stored row differ
    // from the text that was sent.
    const QString text = m_editingJSON;
    // The exception is kept instead of being reported in the handler, because the card must first
    // be known to be alive before showError can use it.
    std::exception_ptr failure;
    std::optional<QueryRowCells> savedRow;
    try {
        const DatabaseRecordID id = recordID();
        const QString collection = collectionName();
        // Runs before the write, so an exception from here leaves the database unchanged.
        MongoDocumentText::checkParses(text);
        // An unchanged text writes nothing.
        const QString shownText = formattedJSON();
        // With unchanged text savedRow stays empty, yet the method still reaches the toggle at its
        // end and closes the editor.
        if (text != shownText) {
            if (!m_instance)
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
            RecordValues values;
            values.insert(QStringLiteral("__formattedDocument"), QVariant(text));
            co_await m_instance->databaseService()->updateRecord(collection, std::nullopt, id, values);
            if (!self)
                co_return;
            savedRow = MongoDocumentText::savedRow(text, shownText);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showError(tr("Failed to save document: ") + describeException(failure));
        co_return;
    }
    // The row is replaced before the toggle, because showContent builds the new tree from m_page
    // and would otherwise show the old values.
    if (savedRow)
        m_page->replaceRow(m_index, *savedRow);
    // update is still pending here, so this clears it. cancelPendingAction would do nothing, as
    // the card is busy until commitPendingAction resumes.
    togglePendingAction(DocumentAction::update);
}

QCoro::Task<void> DocumentRowView::deleteMarkedDocument()
{
    QPointer<DocumentRowView> self(this);
    std::exception_ptr failure;
    try {
        const DatabaseRecordID id = recordID();
        const QString collection = collectionName();
        // m_instance is a QPointer and becomes null when the connection object is destroyed. The
        // throw lands in the handler below and reaches the user as an ordinary failure.
        if (!m_instance)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        co_await m_instance->databaseService()->deleteRecord(collection, std::nullopt, id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showError(tr("Failed to delete document: ") + describeException(failure));
        co_return;
    }
    // The reload replaces the cards; this one may be gone when it ends.
    const Refresh refresh = m_onRefresh;
    // The callable was copied into a local, so it lives in the coroutine frame and outlasts the
    // card if the reload destroys it.
    if (refresh)
        co_await refresh();
    // Reached with a live card when there is no refresh callback or the reload kept the card; the
    // deletion mark is then removed.
    if (self && self->m_pendingAction == DocumentAction::delete_)
        self->togglePendingAction(DocumentAction::delete_);
}

void DocumentRowView::showError(const QString &message)
{
    m_errorMessage = message;
    const QString shown = message.isEmpty() ? tr("An unknown error occurred") : message;
    emit errorShown(shown);
    QWidget *window = this->window();
    // The environment's presenter gets the first chance. The message box below is the fallback
    // when there is no instance, no presenter, or the presenter returns false.
    if (m_instance) {
        const auto &present = m_instance->environment().presentAlert;
        if (present && present(window, tr("Error"), shown))
            return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Error"), shown, QMessageBox::NoButton, window);
    alert->addButton(tr("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the box has to live on the heap and delete itself on close.
    alert->open();
}

void DocumentRowView::copyToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(formattedJSON());
    // A second copy restarts the confirmation's time.
    m_showCopyFeedback = true;
    m_copyFeedbackTimer->start();
    updateButtons();
}

// Keeps exactly one of m_tree and m_editor alive, matching the pending action. Going from no
// action to delete_ enters neither branch, so the existing tree stays with its folds.
void DocumentRowView::showContent()
{
    const bool editing = m_pendingAction == DocumentAction::update;
    if (editing && !m_editor) {
        // A new editor per edit: it starts at the top with the cursor at the start.
        delete m_tree;
        m_tree = nullptr;
        // The editor fills the card edge to edge, while the tree gets padding. Both keep the
        // overhang free at the bottom, which heightForWidth and sizeHint subtract again.
        m_layout->setContentsMargins(0, 0, 0, HoverActionButtons::bottomOverhang);
        m_editor = new DocumentEditView(EditorBinding<QString>{[this] { return m_editingJSON; },
                                                               [this](const QString &text) { m_editingJSON = text; }},
                                        m_notifications, this);
        m_layout->addWidget(m_editor);
    } else if (!editing && !m_tree) {
        delete m_editor;
        m_editor = nullptr;
        m_layout->setContentsMargins(contentPadding, contentPadding, contentPadding,
                                     contentPadding + HoverActionButtons::bottomOverhang);
        m_tree = new DocumentKeyValueList(displayedDocument(), this);
        m_layout->addWidget(m_tree);
    }
    // A newly created child is stacked on top of its siblings and would cover the hover bar.
    m_buttons->raise();
    updateGeometry();
}

// Collects the row's cells by stored column name for the tree. Columns without a cell in this row
// are left out, so a missing field gets no entry.
QueryRowCells DocumentRowView::displayedDocument() const
{
    QueryRowCells document;
    for (qsizetype column = 0; column < m_page->storedColumnCount(); ++column) {
        if (std::optional<QueryRowInfo> cell = m_page->cell(m_index, column))
            document.insert(m_page->storedColumnName(column), std::move(*cell));
    }
    return document;
}

void DocumentRowView::updateButtons(bool animated)
{
    m_buttons->setBarVisible(m_showActionButton, animated);
    m_buttons->setShowCopyFeedback(m_showCopyFeedback);
    m_buttons->setPendingAction(m_pendingAction);
    m_buttons->setEnabled(!m_busy);
    // Placed last, so that the bar's size hint is read after its new state has been set.
    placeButtons();
}

void DocumentRowView::placeButtons()
{
    const QSize size = m_buttons->sizeHint();
    // Aligns the bar to the right, less the inset, with its bottom edge on the widget's bottom. It
    // thereby reaches into the overhang below the painted body.
    m_buttons->setGeometry(width() - HoverActionButtons::trailingInset - size.width(), height() - size.height(),
                           size.width(), size.height());
    m_buttons->raise();
}

QRect DocumentRowView::bodyRect() const
{
    return rect().adjusted(0, 0, 0, -HoverActionButtons::bottomOverhang);
}

int DocumentRowView::heightForWidth(int width) const
{
    // The tree wraps to the width; the editor fits its own height and has no height for a width.
    const int total = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                                    : m_layout->totalSizeHint().height();
    // The layout's bottom margin contains the overhang, so it is taken off here;
    // DocumentListScrollView::layoutCards adds it back when it sets the card's geometry.
    return total - HoverActionButtons::bottomOverhang;
}

QSize DocumentRowView::sizeHint() const
{
    return m_layout->totalSizeHint() - QSize(0, HoverActionButtons::bottomOverhang);
}

void DocumentRowView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px border on pixel centres, so antialiasing does not smear
    // it over two rows.
    const QRectF bounds = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Between the previous action's colours and the current one's while the change animates.
    const qreal progress = m_colourChange->state() == QAbstractAnimation::Running ? m_colourChange->currentValue().toReal() : 1.0;
    const auto [fromBorder, fromGlow] = outlineColours(m_previousAction, dark);
    const auto [toBorder, toGlow] = outlineColours(m_pendingAction, dark);
    const QColor border = SystemColors::mix(fromBorder, toBorder, progress);
    const QColor glow = SystemColors::mix(fromGlow, toGlow, progress);

    QPainterPath outer;
    outer.addRoundedRect(bounds, borderRadius, borderRadius);
    painter.setClipPath(outer);
    // The glow, drawn inside the card's clip: a few widening, fading strokes along the border.
    if (glow.alpha() > 0) {
        // Widest and faintest first: step 4 draws an 8 px pen at 0.12 of the glow's alpha, step 1
        // a 2 px pen at 0.48. The overlap makes the glow strongest at the edge.
        for (int step = 4; step >= 1; --step) {
            QColor ring = glow;
            ring.setAlphaF(glow.alphaF() * 0.12 * (5 - step));
            painter.setPen(QPen(ring, step * 2.0));
            painter.drawPath(outer);
        }
    }
    QPainterPath fill;
    fill.addRoundedRect(bounds.adjusted(1, 1, -1, -1), fillRadius, fillRadius);
    painter.fillPath(fill, SystemColors::color(NamedTint::documentCardFill, dark));
    // The border is drawn after the fill and the glow so that neither covers it.
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outer);
}

void DocumentRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void DocumentRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isCardHovered = true;
    m_showActionButton = true;
    updateButtons();
}

void DocumentRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isCardHovered = false;
    // A card with a pending action keeps its bar after the pointer leaves, so Save and Cancel stay
    // reachable.
    m_showActionButton = m_pendingAction.has_value();
    updateButtons();
}

void DocumentRowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A card off screen ends its copy confirmation without touching it.
    m_copyFeedbackTimer->stop();
}

// Passes size changes up the chain. A LayoutRequest reaches the card when its content changes, and
// updateGeometry then notifies the parent column, whose event filter in DocumentListScrollView
// runs layoutCards.
bool DocumentRowView::event(QEvent *event)
{
    // The appearance changed: the fill and border are resolved again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    const bool handled = QWidget::event(event);
    // A line folded or the editor grew: the column places the cards again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}
