/*
 * Lays a page of documents out as a column of cards inside a scroll area and creates card widgets
 * only around the visible stretch. The constructor gives every row an estimated height, so the
 * column has a full length before any card exists. Scrolling, resizing and layout requests sent to
 * the column all lead to layoutCards, which builds missing cards, swaps estimates for measured
 * heights and sets positions. m_layout and m_cards are both indexed by row and filled together in
 * the constructor, so their lengths must stay equal.
 */
#include "ui/documents/DocumentListScrollView.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "ui/documents/HoverActionButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

DocumentListScrollView::DocumentListScrollView(std::shared_ptr<QueryResult> queryResult, ConnectionInstance *instance,
                                               DatabaseTab *tab, DocumentRowView::Refresh onRefresh,
                                               NotificationCenter &notifications, QWidget *parent)
    : QScrollArea(parent), m_notifications(notifications), m_queryResult(std::move(queryResult)), m_instance(instance),
      m_tab(tab), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("DocumentListScrollView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutCards sizes the column itself; with a resizable widget the scroll area would set that
    // size instead.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("DocumentColumn"));
    m_column->installEventFilter(this);
    setWidget(m_column);

    const qint64 rows = m_queryResult->rowCount();
    std::vector<int> heights;
    heights.reserve(size_t(rows));
    for (qint64 row = 0; row < rows; ++row)
        heights.push_back(estimatedHeight(*m_queryResult, row));
    m_layout.reset(std::move(heights));
    m_cards.resize(size_t(rows));

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCards(); });
    if (rows == 0)
        buildEmptyState();
    layoutCards();
}

qsizetype DocumentListScrollView::builtCardCount() const
{
    return qsizetype(std::count_if(m_cards.begin(), m_cards.end(), [](const auto &card) { return !card.isNull(); }));
}

int DocumentListScrollView::estimatedHeight(const QueryResult &page, qint64 row)
{
    // One tree line per shown field (all but the formatted document), inside the card's padding.
    static const int lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing() + 6;
    int lines = 0;
    for (qsizetype column = 0; column < page.storedColumnCount(); ++column) {
        if (page.value(row, column))
            ++lines;
    }
    // The formatted document is counted among the stored cells, hence the minus one. With 5 filled
    // cells and a 20 px line this gives 2 * 12 + 4 * 20 = 104; a row with at most one filled cell
    // still gets one line.
    return 2 * DocumentRowView::contentPadding + std::max(1, lines - 1) * lineHeight;
}

void DocumentListScrollView::buildEmptyState()
{
    m_emptyState = new QWidget(viewport());
    m_emptyState->setObjectName(QStringLiteral("DocumentListEmptyState"));
    auto *layout = new QVBoxLayout(m_emptyState);
    layout->setSpacing(8);
    auto *icon = new QLabel(m_emptyState);
    icon->setPixmap(SymbolImage::pixmap(QStringLiteral("tray"), 32, palette().color(QPalette::PlaceholderText)));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(tr("No Documents Available"), m_emptyState);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto *description = new QLabel(
        tr("This collection doesn't contain any documents yet.\nAdd your first document or import data to get started."),
        m_emptyState);
    description->setAlignment(Qt::AlignCenter);
    ViewStyle::followTextColor(description, SystemColor::secondaryLabel);
    auto *refresh = new QPushButton(tr("Refresh"), m_emptyState);
    refresh->setObjectName(QStringLiteral("DocumentListRefreshButton"));
    refresh->setFlat(true);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (m_onRefresh)
            m_onRefresh();
    });
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addWidget(refresh, 0, Qt::AlignHCenter);
}

int DocumentListScrollView::cardWidth() const
{
    return std::max(0, viewport()->width() - leadingPadding - trailingPadding);
}

void DocumentListScrollView::layoutCards()
{
    // Resizing the column updates the scroll range, which can clamp the scroll position and emit
    // valueChanged in the middle of this method. The flag turns that nested call into a no-op.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int width = cardWidth();
    // Building cards changes heights below the top, so measure until the visible set is stable.
    for (int pass = 0; pass < 4; ++pass) {
        // Read again in each pass, because the resize that ended the previous pass may have moved
        // the scroll position.
        const int top = verticalScrollBar()->value();
        // With top at 1000 and a viewport 600 high, this asks for the stretch from 800 to 1800.
        // The loop treats last as exclusive.
        const auto [first, last] = m_layout.cardsIn(top - buildAhead, top + viewport()->height() + buildAhead);
        bool changed = false;
        for (qsizetype index = first; index < last; ++index) {
            QPointer<DocumentRowView> &card = m_cards[size_t(index)];
            if (!card) {
                card = new DocumentRowView(m_queryResult, index, m_instance, m_tab, m_onRefresh, m_notifications,
                                           m_column);
                // A child added to a parent that is already visible stays hidden until it is shown
                // explicitly.
                card->show();
            }
            // Unlike ||, the |= evaluates setHeight every time, so each card in the range is
            // measured even after one has changed.
            changed |= m_layout.setHeight(index, card->heightForWidth(width));
        }
        if (!changed)
            break;
        m_column->resize(viewport()->width(), m_layout.contentHeight());
    }
    m_column->resize(viewport()->width(), m_layout.contentHeight());
    // A new height shifts the cards below it, so built cards outside the visible range are placed
    // too.
    for (qsizetype index = 0; index < cardCount(); ++index) {
        if (DocumentRowView *card = m_cards[size_t(index)])
            card->setGeometry(leadingPadding, m_layout.top(index), width,
                              m_layout.height(index) + HoverActionButtons::bottomOverhang);
    }
    if (m_emptyState)
        m_emptyState->setGeometry(viewport()->rect());
    m_layingOut = false;
}

void DocumentListScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutCards();
}

bool DocumentListScrollView::eventFilter(QObject *watched, QEvent *event)
{
    // A card's height changed (a fold, the editor, a saved document): place the column again.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        layoutCards();
    // QScrollArea filters its widget's events as well, to keep the scroll bars in step with a
    // resize, so every event is passed on.
    return QScrollArea::eventFilter(watched, event);
}
