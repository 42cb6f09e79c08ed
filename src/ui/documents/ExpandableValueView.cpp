/*
 * Builds one foldable line: a fixed-size header line with the key and summary and, while unfolded,
 * a container of nested rows below it. Clicks and keys on the header line arrive through
 * eventFilter() and end in setExpanded(), which turns the chevron, creates or deletes the
 * container and then has the surrounding layouts take up the new height.
 */
#include "ui/documents/ExpandableValueView.h"

#include "ui/documents/DocumentTreeTextPart.h"
#include "ui/documents/ExpandableHeader.h"
#include "ui/documents/RecursiveKeyValueRow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int lineSpacing = 2;
constexpr int headerSpacing = 2;
constexpr int nestedIndent = 16;

} // namespace

ExpandableValueView::ExpandableValueView(const FormattedPrimitive &formattedPrimitive, const QString &key,
                                         const std::vector<MongoFormattedFieldPayload> *nestedFields, QWidget *parent)
    : QWidget(parent),
      m_formattedPrimitive(formattedPrimitive),
      m_key(key),
      m_nestedFields(nestedFields),
      m_headerLine(new QWidget(this)),
      m_header(new ExpandableHeader(key, m_headerLine)),
      m_summaryPart(new DocumentTreeTextPart(formattedPrimitive.value, formattedPrimitive.colorToken, m_headerLine)),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(lineSpacing);

    m_header->onHoveredKeyChanged = [this](bool hovered) { m_isHoveredKey = hovered; };
    m_summaryPart->onHoveredChanged = [this](bool hovered) { m_isHoveredValue = hovered; };
    const QSize summary = m_summaryPart->sizeHint();
    // The taller text sets the line height and the other is centred in it: a header of 16 beside a
    // summary of 20 gives a line of 20 with the header at y = 2.
    const int height = qMax(m_header->height(), summary.height());
    m_header->move(0, (height - m_header->height()) / 2);
    m_summaryPart->setGeometry(m_header->width() + headerSpacing, (height - summary.height()) / 2, summary.width(),
                               summary.height());
    // The whole header line, gaps included, is one click target; its texts pass presses up.
    m_headerLine->setFixedSize(m_header->width() + headerSpacing + summary.width(), height);
    m_headerLine->installEventFilter(this);
    // Reached by Tab: Space or Return folds and unfolds, Right unfolds, Left folds.
    m_headerLine->setFocusPolicy(Qt::TabFocus);
    // The fixed size and left alignment keep the click target as wide as its contents, not as wide
    // as the view.
    m_layout->addWidget(m_headerLine, 0, Qt::AlignLeft);
}

void ExpandableValueView::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    // The state and the chevron change before the check for nested fields, so a line without them
    // still reports itself unfolded but gets no container.
    m_isExpanded = expanded;
    m_header->setExpanded(expanded);
    if (!expanded) {
        // Dropped with their own fold states, so unfolding again shows them folded.
        delete m_nested;
        // Deleting the container also deletes its rows and removes it from the layout. The pointer
        // must be cleared because nestedLines() tests it to tell whether there are rows to list.
        m_nested = nullptr;
        updateGeometries();
        return;
    }
    if (!m_nestedFields)
        return;
    m_nested = new QWidget(this);
    auto *nestedLayout = new QVBoxLayout(m_nested);
    nestedLayout->setContentsMargins(nestedIndent, 0, 0, 0);
    nestedLayout->setSpacing(lineSpacing);
    for (const MongoFormattedFieldPayload &field : *m_nestedFields)
        nestedLayout->addWidget(RecursiveKeyValueRow::make(field, field.key, m_nested));
    m_layout->addWidget(m_nested);
    // A new child widget starts hidden and layouts leave hidden widgets out, so it is shown before
    // the new height is passed up.
    m_nested->show();
    updateGeometries();
}

void ExpandableValueView::updateGeometries()
{
    // Layouts keep the heights of their items: every level up to the window learns the new one.
    for (QWidget *widget = this; widget && !widget->isWindow(); widget = widget->parentWidget())
        widget->updateGeometry();
}

QList<QWidget *> ExpandableValueView::nestedLines() const
{
    QList<QWidget *> lines;
    if (!m_nested)
        return lines;
    QLayout *layout = m_nested->layout();
    // The container's layout holds nothing but rows, added in field order, so every item has a
    // widget and the index matches the field.
    for (int i = 0; i < layout->count(); ++i)
        lines.append(layout->itemAt(i)->widget());
    return lines;
}

bool ExpandableValueView::eventFilter(QObject *watched, QEvent *event)
{
    // The second click of a quick pair arrives as a double-click and folds again.
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // Only the left button folds. Returning true ends the event here; other buttons go on to the
    // default handling.
    if (watched == m_headerLine && press && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggleExpanded();
        return true;
    }
    if (watched != m_headerLine)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Focus events only switch the ring and then continue to the default handling, unlike the
        // keys below, which are consumed.
        m_header->keyPart()->setFocusRingShown(event->type() == QEvent::FocusIn);
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            toggleExpanded();
            return true;
        case Qt::Key_Right:
            // Right on an unfolded line, like Left on a folded one, changes nothing because
            // setExpanded() returns early, but the key is still consumed.
            setExpanded(true);
            return true;
        case Qt::Key_Left:
            setExpanded(false);
            return true;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
