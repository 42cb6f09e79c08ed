/*
 * Shows a floating list of completions under an anchor rectangle, with a documentation pane for
 * the selected row, and reports what the user accepts or cancels through a handler. Showing a list
 * sorts it, picks a selection, builds the rows, sizes the panel and then starts a coroutine that
 * swaps in refined items as they arrive. The selection is held as an item id, from which the row
 * is looked up when needed. A generation counter, raised by each show, lets the coroutine notice
 * that its list has been replaced. While the panel is open it filters the application's events to
 * close on a press outside it.
 */
#include "ui/editor/CompletionPanel.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QFont monospaced(int size, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QString colourStyle(SystemColor role, const QWidget *widget)
{
    // HexArgb keeps the alpha of the system colour; the default name format would drop it.
    return QStringLiteral("color: %1; background: transparent;").arg(SystemColors::current(role, widget).name(QColor::HexArgb));
}

} // namespace

QColor completionBadgeColour(CompletionDisplayInfo::Kind kind, const QWidget *widget)
{
    switch (kind) {
    case CompletionDisplayInfo::Kind::keyword: return SystemColors::current(NamedTint::completionKeyword, widget);
    case CompletionDisplayInfo::Kind::function: return SystemColors::current(NamedTint::completionFunction, widget);
    case CompletionDisplayInfo::Kind::table: return SystemColors::current(NamedTint::completionTable, widget);
    case CompletionDisplayInfo::Kind::column: return SystemColors::current(SystemColor::secondaryLabel, widget);
    case CompletionDisplayInfo::Kind::info: return SystemColors::current(SystemColor::tertiaryLabel, widget);
    }
    return {};
}

QString completionBadgeLetter(CompletionDisplayInfo::Kind kind)
{
    switch (kind) {
    case CompletionDisplayInfo::Kind::keyword: return QStringLiteral("K");
    case CompletionDisplayInfo::Kind::function: return QStringLiteral("F");
    case CompletionDisplayInfo::Kind::table: return QStringLiteral("T");
    case CompletionDisplayInfo::Kind::column: return QStringLiteral("C");
    case CompletionDisplayInfo::Kind::info: return QStringLiteral("i");
    }
    return {};
}

CompletionBadgeView::CompletionBadgeView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(14, 14);
}

void CompletionBadgeView::configure(CompletionDisplayInfo::Kind kind)
{
    m_kind = kind;
    update();
}

void CompletionBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 3, 3);
    painter.fillPath(path, completionBadgeColour(m_kind, this));
    painter.setPen(SystemColors::current(NamedTint::white, this));
    painter.setFont(monospaced(9, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, completionBadgeLetter(m_kind));
}

CompletionCellView::CompletionCellView(QWidget *parent)
    : QWidget(parent), m_badge(new CompletionBadgeView(this)), m_label(new QLabel(this)), m_detail(new QLabel(this))
{
    setFixedHeight(CompletionPanel::rowHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_label->setFont(monospaced(12));
    m_detail->setFont(monospaced(10));
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label gives way when the row is narrow, while the fixed detail keeps its full width. The
    // minimum set in configure() stops the label from vanishing.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_badge);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_detail);
}

void CompletionCellView::configure(const CompletionDisplayInfo &info, bool selected)
{
    // The same cell can show either form, so a hosted widget from an earlier configure() is
    // removed before the badge and labels return.
    delete m_hosted;
    m_hosted = nullptr;
    m_badge->show();
    m_label->show();
    m_label->setText(info.label);
    m_label->setStyleSheet(colourStyle(SystemColor::label, this));
    // Short labels are kept whole and long ones may shrink to 40 pixels: a text 25 wide gets a
    // minimum of 25, one 200 wide gets 40.
    m_label->setMinimumWidth(std::min(m_label->fontMetrics().horizontalAdvance(info.label), 40));
    const bool hasDetail = info.detail && !info.detail->isEmpty();
    m_detail->setVisible(hasDetail);
    m_detail->setText(hasDetail ? *info.detail : QString());
    m_detail->setStyleSheet(colourStyle(SystemColor::secondaryLabel, this));
    m_badge->configure(info.kind);
    updateSelection(selected);
}

void CompletionCellView::configure(const CompletionItem &item, bool selected)
{
    m_badge->hide();
    m_label->hide();
    m_detail->hide();
    delete m_hosted;
    // An item without a rowView factory falls back to its plain insert text. A factory may also
    // return null, which leaves the row empty.
    m_hosted = item.rowView ? item.rowView(selected) : new QLabel(item.insertText);
    if (m_hosted) {
        m_hosted->setParent(this);
        static_cast<QHBoxLayout *>(layout())->addWidget(m_hosted, 1);
        m_hosted->show();
    }
    updateSelection(selected);
}

void CompletionCellView::updateSelection(bool selected)
{
    m_selected = selected;
    update();
}

void CompletionCellView::paintEvent(QPaintEvent *)
{
    // A hosted row gets no highlight here; its factory was given the selected flag instead.
    if (!m_selected || m_hosted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(6, 0, -6, 0), 9, 9);
    painter.fillPath(path, SystemColors::current(NamedTint::completionSelection, this));
}

void CompletionCellView::mousePressEvent(QMouseEvent *)
{
    if (onClick)
        onClick();
}

CompletionDocumentationView::CompletionDocumentationView(QWidget *parent)
    : QWidget(parent), m_badge(new CompletionBadgeView(this)), m_label(new QLabel(this)), m_detail(new QLabel(this))
{
    m_label->setFont(monospaced(13, QFont::Medium));
    QFont detailFont;
    detailFont.setPixelSize(12);
    m_detail->setFont(detailFont);
    m_detail->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(m_badge);
    header->addWidget(m_label, 1);
    layout->addLayout(header);
    layout->addWidget(m_detail);
    layout->addStretch(1);
}

void CompletionDocumentationView::configure(const CompletionDisplayInfo &info)
{
    m_badge->configure(info.kind);
    m_label->setText(info.label);
    m_label->setStyleSheet(colourStyle(SystemColor::label, this));
    const bool hasDetail = info.detail && !info.detail->isEmpty();
    m_detail->setText(hasDetail ? *info.detail : QString());
    m_detail->setVisible(hasDetail);
    m_detail->setStyleSheet(colourStyle(SystemColor::secondaryLabel, this));
}

// Works out the height from the info alone, so the pane need not be configured first. The numbers
// follow the layout: 8 above and below, 4 between header and detail, and a header at least as high
// as the 14 pixel badge. With an ascent of 12 and a detail 30 high, this gives 14 + 8, plus 30 +
// 4, plus 8, which is 64.
int CompletionDocumentationView::heightForPaneWidth(const CompletionDisplayInfo &info, int width) const
{
    const int header = std::max(QFontMetrics(m_label->font()).ascent(), 14) + 8;
    int detail = 0;
    if (info.detail && !info.detail->isEmpty()) {
        // The width loses the two side margins of 10 and is kept at 1 or more; the huge height
        // leaves the wrapped text free to grow downwards.
        const QRect bounds = QFontMetrics(m_detail->font())
                                 .boundingRect(QRect(0, 0, std::max(width - 20, 1), 100000), Qt::TextWordWrap,
                                               *info.detail);
        if (bounds.height() > 0)
            detail = bounds.height() + 4;
    }
    return header + detail + 8;
}

CompletionPanel::CompletionPanel()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), m_scrollArea(new QScrollArea(this)),
      m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list)), m_divider(new QWidget(this)),
      m_docScrollArea(new QScrollArea(this)), m_docNativeView(new CompletionDocumentationView)
{
    setObjectName(QStringLiteral("CompletionPanel"));
    // Together with the tooltip window type and the missing focus policy, this leaves the keyboard
    // focus where it was, so typing goes on while the panel is up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch stays last and pushes the rows to the top; rebuildRows() inserts each row at its
    // index, ahead of it.
    m_listLayout->addStretch(1);
    for (QScrollArea *area : {m_scrollArea, m_docScrollArea}) {
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        area->viewport()->setAutoFillBackground(false);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    }
    m_list->setAutoFillBackground(false);
    m_scrollArea->setWidget(m_list);
    m_docScrollArea->setWidget(m_docNativeView);
    // Kept as a replaceable function, so the screen areas used for sizing and placement can be
    // supplied from outside.
    availableScreenAreas = [] {
        QList<QRect> areas;
        for (QScreen *screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        return areas;
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            hide();
    });
    resize(minimumWidth, 300);
}

CompletionPanel::~CompletionPanel()
{
    qApp->removeEventFilter(this);
}

// Finds the row from the stored id. The result is empty when no item carries that id, so callers
// have to allow for no selection.
std::optional<int> CompletionPanel::selectedRow() const
{
    for (size_t i = 0; i < m_completions.items.size(); ++i) {
        if (m_selectedItemID && m_completions.items[i].id == *m_selectedItemID)
            return int(i);
    }
    return std::nullopt;
}

void CompletionPanel::show(CompletionList completions, std::optional<QRect> anchorRect,
                           std::function<void(const CompletionProgress &)> handler)
{
    // A stable sort keeps items with equal sortText in the order they were supplied.
    std::stable_sort(completions.items.begin(), completions.items.end(),
                     [](const CompletionItem &a, const CompletionItem &b) { return a.sortText < b.sortText; });
    m_completions = std::move(completions);
    progressHandler = std::move(handler);
    m_anchorRect = anchorRect;
    // Makes a refinement still waiting on the previous list stop at its next check. It is raised
    // even for an empty list, which returns early below.
    ++m_generation;
    m_selectedItemID.reset();
    // Runs after the sort, so of several items marked as selected the first in display order wins;
    // without one, the first row is taken.
    for (const CompletionItem &item : m_completions.items) {
        if (item.selected) {
            m_selectedItemID = item.id;
            break;
        }
    }
    if (!m_selectedItemID && !m_completions.items.empty())
        m_selectedItemID = m_completions.items.front().id;
    // An empty list closes the panel without calling the new handler.
    if (m_completions.items.empty()) {
        close();
        return;
    }
    // Rows come before the layout, because the width is measured from the cells.
    rebuildRows();
    layoutPanel();
    if (const std::optional<int> row = selectedRow())
        selectRow(*row);
    if (!isVisible())
        QWidget::show();
    // Showing again while open does no harm: Qt moves a filter that is already installed instead
    // of adding it twice.
    qApp->installEventFilter(this);
    updateDocumentation();
    refine(this, m_generation);
}

// Takes a guarded pointer because the panel may be destroyed while an item is awaited; it is
// checked again after each wait before use. Items are refined one after another, not in parallel.
QCoro::Task<void> CompletionPanel::refine(QPointer<CompletionPanel> panel, quint64 generation)
{
    // A copy, since a later show can replace the panel's items during a wait, and with them the
    // refine function being run.
    const std::vector<CompletionItem> items = panel->m_completions.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].refine)
            continue;
        std::optional<CompletionItem> refined;
        try {
            refined = co_await items[i].refine();
        } catch (const std::exception &) {
            refined.reset(); // no richer version
        }
        // A refinement for a list that a later show replaced is dropped.
        if (!panel || panel->m_generation != generation)
            co_return;
        // The refined item takes the same slot; the list is not sorted again, so rows keep their
        // order under the user.
        if (refined && i < panel->m_completions.items.size())
            panel->m_completions.items[i] = *refined;
    }
    // Rows are rebuilt once, after the last item. A hidden panel is left alone, as the next show
    // builds its own rows.
    if (panel && panel->m_generation == generation && panel->isVisible()) {
        panel->rebuildRows();
        panel->layoutPanel();
    }
}

void CompletionPanel::rebuildRows()
{
    for (CompletionCellView *cell : m_cells)
        delete cell;
    m_cells.clear();
    for (size_t i = 0; i < m_completions.items.size(); ++i) {
        const CompletionItem &item = m_completions.items[i];
        auto *cell = new CompletionCellView(m_list);
        const bool selected = m_selectedItemID && item.id == *m_selectedItemID;
        // Display info from the provider takes precedence over the item's own rowView.
        std::optional<CompletionDisplayInfo> info = displayInfoProvider ? displayInfoProvider(item.id) : std::nullopt;
        if (info)
            cell->configure(*info, selected);
        else
            cell->configure(item, selected);
        // The captured index stays right because the cells are all made anew whenever rows are
        // rebuilt.
        cell->onClick = [this, row = int(i)] { selectRow(row); };
        m_listLayout->insertWidget(int(i), cell);
        m_cells.push_back(cell);
    }
}

// Takes the widest row, by the cell's own size hint or by a text estimate, whichever is larger. A
// filterText that differs from insertText is measured as label with insertText as detail;
// otherwise only one text counts. A label of 70 and a detail of 30 give 70 + 30 + 32 = 132, and
// 150 with the final 18.
int CompletionPanel::measuredListWidth() const
{
    int widest = 0;
    const QFontMetrics label(monospaced(12));
    const QFontMetrics detail(monospaced(10, QFont::Medium));
    for (size_t i = 0; i < m_completions.items.size(); ++i) {
        const CompletionItem &item = m_completions.items[i];
        widest = std::max(widest, m_cells.size() > i ? m_cells[i]->sizeHint().width() : 0);
        const QString labelText = item.filterText.isEmpty() ? item.insertText : item.filterText;
        const QString detailText = item.insertText == labelText ? QString() : item.insertText;
        widest = std::max(widest, label.horizontalAdvance(labelText) + detail.horizontalAdvance(detailText) + 32);
    }
    return widest + 18;
}

int CompletionPanel::widthCap(const std::optional<QRect> &anchor, const QList<QRect> &screens)
{
    if (!anchor)
        return 300;
    for (const QRect &screen : screens) {
        if (screen.intersects(*anchor) || screen.contains(anchor->topLeft())) {
            // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1920
            // with the anchor at 1500, the room is min(1888, 1920 - 1500 - 16) = 404.
            const int s = std::min(screen.width() - 32, screen.right() + 1 - anchor->left() - 16);
            return s >= minimumWidth ? s : minimumWidth;
        }
    }
    return 300;
}

QPoint CompletionPanel::placement(const QRect &anchor, int width, const QList<QRect> &screens)
{
    int x = anchor.left();
    for (const QRect &screen : screens) {
        if (screen.intersects(anchor) || screen.contains(anchor.topLeft())) {
            // Shifts the panel left when it would cross the right margin: anchor at 1800, width
            // 320 and a screen from 0 to 1920 give 1920 - 320 - 16 = 1584. The right limit is
            // applied last, so it wins over the left margin if both cannot hold. Without a
            // matching screen the anchor's left edge is used as it is.
            x = std::min(std::max(anchor.left(), screen.left() + 16), screen.right() + 1 - width - 16);
            break;
        }
    }
    // The panel hangs below the line, whatever the room there.
    return QPoint(x, anchor.bottom() + 1);
}

void CompletionPanel::layoutPanel()
{
    // Up to 8 rows are in sight and the rest scroll: 3 items give 3 rows, 20 give 8.
    const int rows = std::clamp(int(m_completions.items.size()), 1, 8);
    const QList<QRect> screens = availableScreenAreas ? availableScreenAreas() : QList<QRect>();
    const int ideal = std::max({measuredListWidth(), minimumWidth});
    // The outer max makes minimumWidth win over both upper limits, so a narrow screen cannot
    // squeeze the panel below it.
    const int allowed = std::max(std::min(int(preferredMaximumWidth), widthCap(m_anchorRect, screens)), minimumWidth);
    const int width = std::min(allowed, ideal);
    int documentation = 52;
    if (const std::optional<int> row = selectedRow()) {
        const CompletionItem &item = m_completions.items[size_t(*row)];
        if (std::optional<CompletionDisplayInfo> info = displayInfoProvider ? displayInfoProvider(item.id) : std::nullopt)
            documentation = m_docNativeView->heightForPaneWidth(*info, width);
        else if (item.documentationView) {
            // A throwaway widget built only to be measured and destroyed at the end of this block;
            // updateDocumentation() builds the one that is displayed. The 20 and 12 match the
            // margins it gives that widget's wrapper.
            std::unique_ptr<QWidget> probe(item.documentationView());
            if (probe) {
                probe->setFixedWidth(width - 20);
                // heightForWidth() is -1 for a widget whose height does not depend on its width,
                // and then the size hint decides.
                documentation = probe->heightForWidth(width - 20) > 0 ? probe->heightForWidth(width - 20) + 12
                                                                      : probe->sizeHint().height() + 12;
            }
        }
    }
    m_documentationHeight = std::clamp(documentation, 52, 110);
    const int listViewport = std::max(rows * rowHeight, rowHeight);
    // The 13 is 6 above the list, 6 below it and 1 for the divider. For a list 100 high the
    // divider sits at 112 and the documentation starts at 113, so a change here must be matched in
    // the geometries below.
    resize(width, m_documentationHeight + rows * rowHeight + 13);
    m_scrollArea->setGeometry(0, 6, width, listViewport);
    m_divider->setGeometry(0, 6 + listViewport + 6, width, 1);
    m_docScrollArea->setGeometry(0, height() - m_documentationHeight, width, m_documentationHeight);
    if (m_anchorRect)
        move(placement(*m_anchorRect, width, screens));
    update();
}

void CompletionPanel::selectRow(int row)
{
    if (row < 0 || row >= int(m_completions.items.size()))
        return;
    m_selectedItemID = m_completions.items[size_t(row)].id;
    // Only the highlight of the existing cells changes; rows are not rebuilt for a new selection.
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i]->updateSelection(int(i) == row);
    if (size_t(row) < m_cells.size())
        m_scrollArea->ensureWidgetVisible(m_cells[size_t(row)], 0, 0);
    updateDocumentation();
}

void CompletionPanel::updateDocumentation()
{
    const std::optional<int> row = selectedRow();
    if (!row)
        return;
    const CompletionItem &item = m_completions.items[size_t(*row)];
    const std::optional<CompletionDisplayInfo> info =
        displayInfoProvider ? displayInfoProvider(item.id) : std::nullopt;
    QWidget *next = m_docNativeView;
    if (info) {
        m_docNativeView->configure(*info);
        // The native view is already in the pane, so refilling it was enough and no widget needs
        // swapping.
        if (m_docScrollArea->widget() == m_docNativeView)
            return;
    } else {
        // An item without documentation gets an empty label, which clears what the previous row
        // showed.
        QWidget *content = item.documentationView ? item.documentationView() : new QLabel;
        next = new QWidget;
        auto *layout = new QHBoxLayout(next);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(content, 1, Qt::AlignTop);
    }
    // Taken out before setWidget(), which would delete the widget it replaces. The native view is
    // reused, so it is parked as a hidden child of the panel; a wrapper made for one item is
    // discarded.
    QWidget *old = m_docScrollArea->takeWidget();
    if (old == m_docNativeView) {
        m_docNativeView->setParent(this);
        m_docNativeView->hide();
    } else if (old) {
        old->deleteLater();
    }
    m_docScrollArea->setWidget(next);
    next->show();
}

// Stops at the ends instead of wrapping: in a list of 8, row 6 moved by 5 lands on row 7. A
// missing selection counts as row 0.
void CompletionPanel::moveSelection(int delta)
{
    if (m_completions.items.empty())
        return;
    const int row = std::max(selectedRow().value_or(0), 0);
    selectRow(std::clamp(row + delta, 0, int(m_completions.items.size()) - 1));
}

void CompletionPanel::acceptSelection()
{
    const int row = selectedRow().value_or(0);
    if (row >= 0 && row < int(m_completions.items.size())) {
        const CompletionItem &item = m_completions.items[size_t(row)];
        // Accepting an item does not hide the panel here; only the path without a usable row
        // closes it.
        report(CompletionProgress{CompletionProgress::Kind::completion, item.insertText, item.insertRange, {}});
        return;
    }
    report(CompletionProgress{});
    close();
}

void CompletionPanel::cancelCompletion()
{
    report(CompletionProgress{});
    close();
}

void CompletionPanel::close()
{
    // The filter sees every event of the application, so it is installed only from show() until
    // the panel closes.
    qApp->removeEventFilter(this);
    hide();
}

void CompletionPanel::report(const CompletionProgress &progress)
{
    if (progressHandler)
        progressHandler(progress);
}

bool CompletionPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        QWidget *widget = qobject_cast<QWidget *>(watched);
        // The close is queued, so the filter is not removed while Qt is still delivering this
        // event. The press is not consumed and still reaches the widget under it. No progress is
        // reported, unlike in cancelCompletion().
        if (widget && widget->window() != this)
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void CompletionPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset is half of the 0.5 pen, which keeps the border stroke inside the widget instead of
    // clipped at its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    painter.fillPath(path, SystemColors::current(NamedTint::completionPanel, this));
    painter.setPen(QPen(SystemColors::current(NamedTint::completionBorder, this), 0.5));
    painter.drawPath(path);
    // m_divider only supplies the geometry; its line is painted here, so it follows the current
    // appearance.
    painter.fillRect(m_divider->geometry(), SystemColors::current(NamedTint::completionDivider, this));
}
