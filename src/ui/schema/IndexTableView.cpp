/*
 * Puts the indexes grid and a "No indexes" page into one stack and shows the one that fits the
 * data. Records and search text pass through to the model, while refresh and add requests from the
 * table are re-emitted for the host. Deletions go straight from the table to the model. After new
 * records the visible page is chosen again; a reload notification repaints without changing the
 * page.
 */
#include "ui/schema/IndexTableView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/IndexTableModel.h"
#include "ui/schema/SchemaCheckboxCellDelegate.h"
#include "ui/schema/SchemaDeletableCellDelegate.h"
#include "ui/schema/SchemaDropdownCellDelegate.h"
#include "ui/schema/SchemaEditableCellDelegate.h"
#include "ui/schema/SchemaGridTableView.h"

#include <QPainter>
#include <QStackedLayout>

namespace {

// "No indexes" under a list symbol, centred in the pane.
class NoIndexesPlaceholder : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Symbol, a gap of 12 and the text are centred as one block. With a height of 200 and text 16
    // high, top is (200 - 60) / 2 = 70 and the text starts at 70 + 44 = 114. Colours are looked up
    // on each paint, so update() is enough after an appearance change.
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppearanceService::isDarkFor(this);
        const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
        QPainter painter(this);
        const QPixmap symbol = SymbolImage::pixmap(QStringLiteral("list.bullet.rectangle"), 32,
                                                   SystemColors::withOpacity(secondary, 0.5), devicePixelRatioF());
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        const QString text = QStringLiteral("No indexes");
        const int textHeight = painter.fontMetrics().height();
        const int top = (height() - (32 + 12 + textHeight)) / 2;
        // Without a symbol its space stays reserved, so the text keeps its position.
        if (!symbol.isNull())
            painter.drawPixmap(QRect((width() - 32) / 2, top, 32, 32), symbol);
        painter.setPen(SystemColors::withOpacity(secondary, 0.7));
        painter.drawText(QRect(0, top + 32 + 12, width(), textHeight), Qt::AlignCenter, text);
    }
};

} // namespace

IndexTableView::IndexTableView(SchemaModificationTracker *tracker, DatabaseType type, NotificationCenter &notifications,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IndexTableView"));
    m_model = new IndexTableModel(tracker, type, this);
    m_table = new SchemaGridTableView(QStringLiteral("Add Index"), notifications, this);
    m_table->setModel(m_model);
    // The same list picks the columns that get the text delegate below, so a new text column added
    // here receives its editor as well.
    m_table->textColumns = {IndexTableModel::name, IndexTableModel::columns, IndexTableModel::condition,
                            IndexTableModel::include, IndexTableModel::comment};
    m_table->setColumnWidthRange(IndexTableModel::number, 40, 40, 60);
    m_table->setColumnWidthRange(IndexTableModel::name, 150, 60);
    m_table->setColumnWidthRange(IndexTableModel::type, 100, 60);
    m_table->setColumnWidthRange(IndexTableModel::columns, 150, 60);
    m_table->setColumnWidthRange(IndexTableModel::unique, 60, 60);
    m_table->setColumnWidthRange(IndexTableModel::condition, 150, 60);
    m_table->setColumnWidthRange(IndexTableModel::include, 150, 60);
    m_table->setColumnWidthRange(IndexTableModel::comment, 150, 60);
    // One delegate serves all the text columns. A view doesn't take ownership of its delegates, so
    // each gets the table as parent and is deleted with it.
    auto *text = new IndexEditableCellDelegate(tracker, notifications, m_table);
    m_table->setItemDelegateForColumn(IndexTableModel::number, new SchemaDeletableCellDelegate(m_table));
    m_table->setItemDelegateForColumn(IndexTableModel::type, new IndexDropdownCellDelegate(tracker, m_table));
    m_table->setItemDelegateForColumn(IndexTableModel::unique, new IndexCheckboxCellDelegate(tracker, m_table));
    for (int column : m_table->textColumns)
        m_table->setItemDelegateForColumn(column, text);

    m_placeholder = new NoIndexesPlaceholder(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_table);
    // The model is still empty here, so the view starts on the placeholder until setIndexes()
    // brings records.
    updatePlaceholder();

    connect(m_table, &SchemaGridTableView::refreshRequested, this, &IndexTableView::refreshRequested);
    connect(m_table, &SchemaGridTableView::addRequested, this, &IndexTableView::addIndexRequested);
    // Wired directly to the model, so the host hears nothing of a deletion through this view's
    // signals.
    connect(m_table, &SchemaGridTableView::deleteRequested, m_model, &IndexTableModel::deleteRows);
    notifications.observe(this, AppNotification::tableReloadData, [this](const QVariantMap &) { reloadData(); });
}

// The records must be set first, because updatePlaceholder() decides by what the model holds.
void IndexTableView::setIndexes(const QList<DatabaseIndexInfo> &indexes)
{
    m_model->setRecords(indexes);
    updatePlaceholder();
}

// The page isn't chosen again here, since a search leaves the full list of records as it was.
void IndexTableView::setSearchText(const QString &searchText)
{
    m_model->setSearchText(searchText);
}

bool IndexTableView::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void IndexTableView::updatePlaceholder()
{
    // The placeholder follows the unfiltered list: a search matching nothing shows the filler rows.
    m_stack->setCurrentWidget(m_model->allRecords().isEmpty() ? m_placeholder : static_cast<QWidget *>(m_table));
}

// For changes in the tracker or the appearance, where the list of records stays the same. Item
// views paint their cells on the viewport, so that is the widget to update; updating the table
// itself would not redraw them.
void IndexTableView::reloadData()
{
    m_model->refreshCells();
    m_table->viewport()->update();
    m_placeholder->update();
}
