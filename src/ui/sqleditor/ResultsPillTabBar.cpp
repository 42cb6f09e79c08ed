/*
 * Shows one tab per query result in a row that scrolls sideways, with widgets just for the tabs in
 * view, the chosen one and the focused one. The constructor measures every tab into a table of
 * start positions, and the hidden scroll bar's value is the offset into that row. Each scroll or
 * resize leads to placeTabs, which gives widgets to the wanted results and reuses those no longer
 * needed. A click or key goes through choose, which updates the selection, starts the pill's
 * animation, scrolls the tab into view and then tells the host. The pill is kept in row
 * coordinates and painted under the tabs by the scroller.
 */
#include "ui/sqleditor/ResultsPillTabBar.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool isDark()
{
    return AppearanceService::paletteIsDark(QPalette());
}

QEasingCurve selectionCurve()
{
    // The segment starts at (0, 0) implicitly, and an easing spline has to end at (1, 1). These
    // control points make the pill leave fast and settle slowly.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    return curve;
}

// TabMeasure and ResultPillTab::paintButton both use these values, so the text is drawn where the
// measured width left room for it.
constexpr int tabHeight = 28;
constexpr int labelInset = 14;
constexpr int labelSpacing = 4;

// The width of a text as the sum of its characters' advances, those of ASCII kept, so that a row of
// many tabs is measured without shaping each label.
class TextAdvance {
public:
    // -1 marks an advance not yet measured; 0 could not, as it is a possible width.
    explicit TextAdvance(const QFont &font) : m_metrics(font) { m_ascii.fill(-1); }
    qreal of(QChar character)
    {
        const char16_t code = character.unicode();
        // Characters beyond the table are measured at each call and not kept.
        if (code >= m_ascii.size())
            return m_metrics.horizontalAdvance(character);
        qreal &advance = m_ascii[code];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(character);
        return advance;
    }
    qreal of(QStringView text)
    {
        qreal width = 0;
        for (QChar character : text)
            width += of(character);
        return width;
    }

private:
    QFontMetricsF m_metrics;
    std::array<qreal, 128> m_ascii;
};

// The widths of tabs' labels: "Result N" and "(count)", a count's width measured once.
class TabMeasure {
public:
    TabMeasure()
        : m_title(ViewStyle::font(11, QFont::Medium)), m_count(ViewStyle::font(10)),
          m_prefix(m_title.of(ResultPillTab::tr("Result ")))
    {
    }
    // Takes the zero-based index and adds up the digits of the number shown, last digit first, as
    // order does not matter to a sum: index 11 is shown as 12 and adds the widths of 2, then 1.
    // The qint64 keeps index + 1 from overflowing.
    int titleWidth(int index)
    {
        qreal width = m_prefix;
        for (qint64 number = qint64(index) + 1; number > 0; number /= 10)
            width += m_title.of(QChar(u'0' + char16_t(number % 10)));
        return qCeil(width);
    }
    int countWidth(qint64 rowCount)
    {
        const auto known = m_counts.constFind(rowCount);
        if (known != m_counts.cend())
            return *known;
        const int width = qCeil(m_count.of(countText(rowCount)));
        m_counts.insert(rowCount, width);
        return width;
    }
    // With a title 50 wide and a count 20 wide, the tab is 14 + 50 + 4 + 20 + 14 = 102 wide.
    int tabWidth(int index, qint64 rowCount)
    {
        return labelInset + titleWidth(index) + labelSpacing + countWidth(rowCount) + labelInset;
    }
    // ResultPillTab draws this same text, so the locale's digit grouping is part of the measured
    // width.
    static QString countText(qint64 rowCount)
    {
        return QLatin1Char('(') + QLocale().toString(rowCount) + QLatin1Char(')');
    }

private:
    TextAdvance m_title;
    TextAdvance m_count;
    // Must stay declared after m_title: members are initialised in the order of declaration, and
    // m_title measures this one.
    qreal m_prefix;
    QHash<qint64, int> m_counts;
};

} // namespace

// The members start at -1 so that showResult does not take the first result, even index 0 with 0
// rows, for the one already shown and return early.
ResultPillTab::ResultPillTab(int index, qint64 rowCount, QWidget *parent)
    : PaintedButton(parent), m_index(-1), m_rowCount(-1)
{
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    showResult(index, rowCount);
}

// Also turns a spare widget into another result's tab, so whatever depends on the result has to be
// renewed here: the accessible name, the size hint and the picture.
void ResultPillTab::showResult(int index, qint64 rowCount)
{
    if (index == m_index && rowCount == m_rowCount)
        return;
    m_index = index;
    m_rowCount = rowCount;
    setAccessibleName(titleText() + QLatin1Char(' ') + countText());
    updateGeometry();
    update();
}

QString ResultPillTab::titleText() const
{
    return tr("Result ") + QString::number(m_index + 1);
}

QString ResultPillTab::countText() const
{
    return TabMeasure::countText(m_rowCount);
}

// The bar places tabs from its own table of starts, which comes from the same tabWidth, and not
// from this hint.
QSize ResultPillTab::sizeHint() const
{
    return QSize(TabMeasure().tabWidth(m_index, m_rowCount), tabHeight);
}

// Draws the two texts and no background: the selection pill lies beneath, painted by the scroller,
// and this method marks the chosen tab by text colour alone. The count begins where the measured
// title ends plus the spacing.
void ResultPillTab::paintButton(QPainter &painter, bool dark)
{
    const bool selected = isChecked();
    const QColor text = SystemColors::color(selected ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const int titleWidth = TabMeasure().titleWidth(m_index);
    painter.setFont(ViewStyle::font(11, QFont::Medium));
    painter.setPen(text);
    painter.drawText(QRect(labelInset, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, titleText());
    painter.setFont(ViewStyle::font(10));
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(QRect(labelInset + titleWidth + labelSpacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     countText());
}

QPainterPath ResultPillTab::focusRingPath() const
{
    // The selection pill's outline.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    return path;
}

namespace {

// The row's window: it scrolls sideways by either wheel (a mouse has only the vertical one) and
// draws the selection background under the tabs, so that it scrolls with them.
class ResultPillScroller : public QAbstractScrollArea {
public:
    using QAbstractScrollArea::QAbstractScrollArea;
    std::function<void(QPainter &)> paintSelection;
    // The row scrolled or its room changed.
    std::function<void()> onViewChanged;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A scroll area's paintEvent is sent for its viewport, so the painter has to be opened on
        // that and not on the scroll area itself.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        if (paintSelection)
            paintSelection(painter);
    }
    // The deltas are not needed, because the callback places the tabs from the scroll bar's
    // absolute value. The repaint then moves the pill along with them.
    void scrollContentsBy(int, int) override
    {
        if (onViewChanged)
            onViewChanged();
        viewport()->update();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // The callback follows the base handler and reads the viewport's new width.
        QAbstractScrollArea::resizeEvent(event);
        if (onViewChanged)
            onViewChanged();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint pixel = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // Puts the stronger axis into x and clears y: (0, -120) becomes (-120, 0), and (30, -10)
        // becomes (30, 0). On a tie x is kept.
        const auto sideways = [](QPoint delta) { return QPoint(std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y(), 0); };
        // The modifiers are dropped because a Qt scroll bar turns a wheel step with Ctrl or Shift
        // into a whole page.
        QWheelEvent horizontal(event->position(), event->globalPosition(), sideways(pixel), sideways(angle),
                               event->buttons(), Qt::NoModifier, event->phase(), event->inverted(), event->source());
        QAbstractScrollArea::wheelEvent(&horizontal);
        // The copy was handled in place of the original, so its outcome is carried back; an event
        // left unaccepted can go on to the parent.
        event->setAccepted(horizontal.isAccepted());
    }
};

constexpr int barMargin = 2;
// The room kept beside a tab scrolled into view, so that its neighbour shows it is there.
constexpr int revealMargin = 16;

} // namespace

// starts has one entry more than rowCounts and begins with 0: tabs 80 and 90 wide give {0, 80,
// 170}. Tab i covers starts[i] up to, but not including, starts[i + 1].
struct ResultsPillTabBar::Private {
    ResultPillScroller *scroller = nullptr;
    IconButton *back = nullptr;
    IconButton *forward = nullptr;
    QList<qint64> rowCounts;
    // Where each result's tab starts in the row; one more entry for the row's end.
    std::vector<qint64> starts;
    // The tab widgets: those showing a result, by index, then spares, hidden.
    std::vector<ResultPillTab *> tabs;
    // Set while tabs are given other results, whose checks then change without a choice.
    bool placing = false;

    // Relies on the 0 the constructor puts into starts before anything else, without which back()
    // would have no element to read.
    qint64 rowWidth() const { return starts.back(); }
    // The result whose tab lies under this point of the row.
    int indexAt(qint64 x) const
    {
        // Finds the first start beyond x and steps back one. With {0, 80, 170}, x = 80 gives tab
        // 1, and x = 500 is clamped to the last tab, also 1. The row must not be empty, or the
        // clamp's bounds would cross; placeTabs returns before that.
        const auto after = std::upper_bound(starts.cbegin(), starts.cend(), x);
        return std::clamp(int(after - starts.cbegin()) - 1, 0, int(rowCounts.size()) - 1);
    }
    bool isTab(QObject *object) const
    {
        auto *tab = qobject_cast<ResultPillTab *>(object);
        // The parent test tells this bar's tabs from those of another bar, which the application's
        // focus widget may be.
        return tab && tab->parent() == scroller->viewport();
    }
};

// rowCounts and starts are filled here and stay unchanged afterwards. selectedIndex may lie
// outside the row: then no tab is checked and no pill is drawn.
ResultsPillTabBar::ResultsPillTabBar(const QList<qint64> &rowCounts, int selectedIndex, std::function<void(int)> onSelect,
                                     QWidget *parent)
    : QWidget(parent), m_selectedIndex(selectedIndex), m_onSelect(std::move(onSelect)),
      m_animation(new QVariantAnimation(this)), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ResultsPillTabBar"));
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    d->rowCounts = rowCounts;
    d->starts.reserve(size_t(rowCounts.size()) + 1);
    d->starts.push_back(0);
    // One measure serves the whole row, so that its kept advances and count widths are shared by
    // all tabs.
    TabMeasure measure;
    for (int i = 0; i < rowCounts.size(); ++i)
        d->starts.push_back(d->starts.back() + measure.tabWidth(i, rowCounts[i]));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(barMargin, barMargin, barMargin, barMargin);
    layout->setSpacing(0);
    const auto makeScrollButton = [this](const QString &symbol, const QString &name) {
        auto *button = new IconButton(ButtonStyle::TabStripButtonStyle, symbol, this);
        button->setTint(SystemColor::secondaryLabel);
        button->setDisabledTint(SystemColor::tertiaryLabel);
        button->setTooltipText(name);
        button->setAccessibleName(name);
        button->setFocusPolicy(Qt::TabFocus);
        button->hide();
        return button;
    };
    d->back = makeScrollButton(QStringLiteral("chevron.left"), tr("Scroll Results Back"));
    d->back->setObjectName(QStringLiteral("ResultsScrollBack"));
    d->forward = makeScrollButton(QStringLiteral("chevron.right"), tr("Scroll Results Forward"));
    d->forward->setObjectName(QStringLiteral("ResultsScrollForward"));

    d->scroller = new ResultPillScroller(this);
    d->scroller->setFrameShape(QFrame::NoFrame);
    d->scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->scroller->setFocusPolicy(Qt::NoFocus);
    // Left unfilled so that the rounded background from the bar's own paintEvent shows through.
    d->scroller->viewport()->setAutoFillBackground(false);
    d->scroller->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    d->scroller->setFixedHeight(tabHeight);
    d->scroller->paintSelection = [this](QPainter &painter) {
        const bool dark = isDark();
        // The pill has no frame before the first selection change or resize, so it is taken here
        // when first painted. It stays empty when the index names no tab.
        if (m_pill.isEmpty())
            m_pill = tabFrame(m_selectedIndex);
        if (m_pill.isEmpty())
            return;
        QPainterPath pill;
        // m_pill is in row coordinates; subtracting the offset brings it into the viewport's.
        pill.addRoundedRect(m_pill.translated(-scrollOffset(), 0), 7, 7);
        painter.fillPath(pill.translated(0, 0.5), SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.1));
        painter.fillPath(pill, dark ? SystemColors::withOpacity(SystemColors::color(SystemColor::control, dark), 0.3)
                                    : SystemColors::color(NamedTint::white, dark));
    };
    layout->addWidget(d->back, 0, Qt::AlignVCenter);
    layout->addWidget(d->scroller, 1, Qt::AlignVCenter);
    layout->addWidget(d->forward, 0, Qt::AlignVCenter);

    QScrollBar *bar = d->scroller->horizontalScrollBar();
    bar->setSingleStep(20);
    // Three quarters of the view, so part of the old view stays in sight: 400 wide scrolls by 300.
    // The minimum of 1 keeps the buttons working in a very narrow view.
    const auto page = [this] { return std::max(1, d->scroller->viewport()->width() * 3 / 4); };
    connect(d->back, &QAbstractButton::clicked, this, [bar, page] { bar->setValue(bar->value() - page()); });
    connect(d->forward, &QAbstractButton::clicked, this, [bar, page] { bar->setValue(bar->value() + page()); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { updateScrollButtons(); });
    // The scroller's room changes as the bar is laid out (the scroll buttons taking theirs) and as
    // it is resized; the range follows the room, and the chosen tab is kept in view in it.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        updateScrollButtons();
        revealTab(m_selectedIndex);
    });
    // Runs for a scroll and for a resize. The range is set before the tabs are placed, since a
    // smaller range can pull the scroll value back. On a plain scroll the range is the same, so
    // rangeChanged is not emitted and the call does not loop.
    d->scroller->onViewChanged = [this, bar] {
        const int room = d->scroller->viewport()->width();
        bar->setPageStep(std::max(1, room));
        // A row of 1000 in a room of 400 gives 0 to 600; a row that fits gives 0 to 0, which
        // brings the offset back to 0.
        bar->setRange(0, int(std::clamp<qint64>(d->rowWidth() - room, 0, INT_MAX)));
        placeTabs();
    };

    m_animation->setDuration(300);
    m_animation->setEasingCurve(selectionCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pill = value.toRectF();
        d->scroller->viewport()->update();
    });
    placeTabs();
}

ResultsPillTabBar::~ResultsPillTabBar() = default;

int ResultsPillTabBar::count() const
{
    return int(d->rowCounts.size());
}

// Returns null for a result that has no widget at the moment, which is normal for one out of view.
// Hidden widgets are skipped because a spare still carries the index it last showed.
ResultPillTab *ResultsPillTabBar::tab(int index) const
{
    for (ResultPillTab *tab : d->tabs)
        if (!tab->isHidden() && tab->index() == index)
            return tab;
    return nullptr;
}

// The list is in index order, as placeTabs stores the shown tabs sorted and ahead of the spares.
QList<ResultPillTab *> ResultsPillTabBar::shownTabs() const
{
    QList<ResultPillTab *> shown;
    for (ResultPillTab *tab : d->tabs)
        if (!tab->isHidden())
            shown.append(tab);
    return shown;
}

// Brings the widgets in line with the scroll offset, the selection and the focus, and can be
// called again at any time. Widgets that already show a wanted result keep it, the others are
// handed out anew, and a new one is made only when no spare is left. Their number therefore
// follows the largest set wanted at once and not the number of results.
void ResultsPillTabBar::placeTabs()
{
    if (d->rowCounts.isEmpty())
        return;
    const int offset = scrollOffset();
    const int room = d->scroller->viewport()->width();
    // The results in view, the chosen one and the one holding the keyboard get a tab.
    const int first = d->indexAt(offset);
    // Asks for the last visible pixel: offset 100 and room 300 cover 100 to 399. A room of 0
    // counts as 1, so that last does not fall before first.
    const int last = d->indexAt(qint64(offset) + std::max(1, room) - 1);
    auto *focused = qobject_cast<ResultPillTab *>(QApplication::focusWidget());
    // Hiding the focused tab would make Qt move the focus elsewhere, so it keeps its widget even
    // when scrolled out of view.
    const int focusedIndex = focused && d->isTab(focused) && !focused->isHidden() ? focused->index() : -1;
    std::vector<int> wanted;
    for (int index = first; index <= last; ++index)
        wanted.push_back(index);
    for (int index : {m_selectedIndex, focusedIndex})
        if (index >= 0 && index < count() && (index < first || index > last))
            wanted.push_back(index);
    std::sort(wanted.begin(), wanted.end());
    // The chosen and the focused tab can be the same one outside the view and would then be listed
    // twice. The sorting is also what the binary search below depends on.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    const auto isWanted = [&](int index) { return std::binary_search(wanted.cbegin(), wanted.cend(), index); };
    std::vector<ResultPillTab *> shown;
    std::vector<ResultPillTab *> spare;
    for (ResultPillTab *tab : d->tabs)
        (!tab->isHidden() && isWanted(tab->index()) ? shown : spare).push_back(tab);
    // From here the setChecked calls below only mirror m_selectedIndex; tabToggled ignores them
    // until the flag is cleared.
    d->placing = true;
    for (int index : wanted) {
        if (std::any_of(shown.cbegin(), shown.cend(), [index](const ResultPillTab *tab) { return tab->index() == index; }))
            continue;
        ResultPillTab *tab = nullptr;
        if (!spare.empty()) {
            tab = spare.back();
            spare.pop_back();
            tab->showResult(index, d->rowCounts[index]);
        } else {
            tab = new ResultPillTab(index, d->rowCounts[index], d->scroller->viewport());
            tab->setCheckable(true);
            tab->installEventFilter(this);
            // Connected once per widget and kept through reuse, so the handler asks the tab for
            // its current index instead of capturing one.
            connect(tab, &QAbstractButton::toggled, this, [this, tab](bool checked) { tabToggled(tab, checked); });
        }
        shown.push_back(tab);
    }
    // Newly assigned tabs were appended at the end, but the Tab order and shownTabs need them by
    // index.
    std::sort(shown.begin(), shown.end(), [](const ResultPillTab *a, const ResultPillTab *b) { return a->index() < b->index(); });
    for (ResultPillTab *tab : shown) {
        const int index = tab->index();
        tab->setChecked(index == m_selectedIndex);
        // Row position less offset: a start of 500 at offset 480 lands at x = 20, and a start of
        // 400 at -80, partly or wholly cut off at the left.
        const QRect frame(int(d->starts[size_t(index)] - offset), 0, int(d->starts[size_t(index) + 1] - d->starts[size_t(index)]),
                          tabHeight);
        if (tab->geometry() != frame || tab->isHidden()) {
            tab->setGeometry(frame);
            tab->show();
            tab->refreshHoverState();
        }
    }
    // A spare shows nothing, and tells a screen reader walking hidden children nothing chosen.
    for (ResultPillTab *tab : spare) {
        tab->hide();
        tab->setChecked(false);
    }
    d->placing = false;
    d->tabs = shown;
    d->tabs.insert(d->tabs.end(), spare.begin(), spare.end());
    // Tab goes along the row as it shows: back, the tabs, forward.
    QWidget *previous = d->back;
    for (ResultPillTab *tab : shown) {
        QWidget::setTabOrder(previous, tab);
        previous = tab;
    }
    QWidget::setTabOrder(previous, d->forward);
}

// Added up in 64 bits and capped at the largest size Qt allows a widget, so a very long row does
// not overflow the int.
QSize ResultsPillTabBar::sizeHint() const
{
    // Wide enough for every tab, so that a bar with room shows them all without scrolling.
    return QSize(int(std::min<qint64>(d->rowWidth() + 2 * barMargin, QWIDGETSIZE_MAX)), 32);
}

QSize ResultsPillTabBar::minimumSizeHint() const
{
    // Room for the first tab and both scroll buttons, but no more than the full row needs. With a
    // first tab of 80 and buttons of 20 that is 80 + 40 + 4 = 124, while a bar with that one tab
    // asks for 84.
    const int firstTab = d->rowCounts.isEmpty() ? 0 : int(d->starts[1]);
    return QSize(std::min(sizeHint().width(), firstTab + 2 * d->back->sizeHint().width() + 2 * barMargin), 32);
}

bool ResultsPillTabBar::isScrollable() const
{
    // Compares with the bar's whole width and not the viewport's, which shrinks when the scroll
    // buttons appear; their visibility would otherwise depend on itself.
    return d->rowWidth() + 2 * barMargin > width();
}

QAbstractButton *ResultsPillTabBar::scrollBackButton() const
{
    return d->back;
}

QAbstractButton *ResultsPillTabBar::scrollForwardButton() const
{
    return d->forward;
}

int ResultsPillTabBar::scrollOffset() const
{
    return d->scroller->horizontalScrollBar()->value();
}

void ResultsPillTabBar::updateScrollButtons()
{
    const bool scrollable = isScrollable();
    d->back->setVisible(scrollable);
    d->forward->setVisible(scrollable);
    const QScrollBar *bar = d->scroller->horizontalScrollBar();
    d->back->setEnabled(bar->value() > bar->minimum());
    d->forward->setEnabled(bar->value() < bar->maximum());
}

// The way in for choices made by the user: the bar is updated first, then the host is told.
// setSelectedIndex alone does not call m_onSelect.
void ResultsPillTabBar::choose(int index)
{
    if (index < 0 || index >= count())
        return;
    setSelectedIndex(index);
    if (m_onSelect)
        m_onSelect(index);
}

void ResultsPillTabBar::tabToggled(ResultPillTab *tab, bool checked)
{
    if (d->placing)
        return;
    // A tab checked in any way is chosen: a click, a screen reader's Toggle, a check set by code.
    // An exclusive button group would do the same, but takes every other tab out of the Tab order.
    const int index = tab->index();
    // choose leads to placeTabs, which unchecks the former tab. Checking a tab again in the branch
    // below emits toggled once more, but then the tab is checked and its index is the selected
    // one, so neither branch applies.
    if (checked && index != m_selectedIndex)
        choose(index);
    else if (!checked && index == m_selectedIndex)
        tab->setChecked(true); // the chosen tab stays checked until another is chosen
}

void ResultsPillTabBar::revealTab(int index)
{
    if (index < 0 || index >= count())
        return;
    // As a scroll area brings a child into view: its end first, then its start.
    QScrollBar *bar = d->scroller->horizontalScrollBar();
    const int room = d->scroller->viewport()->width();
    // Both edges are widened by the margin. A tab from 500 to 590 becomes 484 to 606; in a room of
    // 400, offset 0 moves to 606 - 400 = 206, and offset 550 moves back to 484. A tab too wide for
    // the room is centred.
    const qint64 start = d->starts[size_t(index)] - revealMargin;
    const qint64 end = d->starts[size_t(index) + 1] + revealMargin;
    const int before = bar->value();
    if (end - start > room)
        bar->setValue(int(std::clamp<qint64>((start + end) / 2 - room / 2, 0, INT_MAX)));
    else if (end > qint64(before) + room)
        bar->setValue(int(std::clamp<qint64>(end - room, 0, INT_MAX)));
    else if (start < before)
        bar->setValue(int(std::clamp<qint64>(start, 0, INT_MAX)));
    // A change of the scroll value has already placed the tabs through onViewChanged. If the value
    // stayed and the tab has no widget yet, it is placed here, because the key handling looks the
    // tab up straight afterwards.
    if (bar->value() == before && !tab(index))
        placeTabs();
}

// Watches the tabs, on which placeTabs installs it. Focus scrolls a tab into view and the event
// still reaches the tab; the navigation keys are consumed.
bool ResultsPillTabBar::eventFilter(QObject *watched, QEvent *event)
{
    if (!d->isTab(watched))
        return QWidget::eventFilter(watched, event);
    auto *tab = static_cast<ResultPillTab *>(watched);
    if (event->type() == QEvent::FocusIn) {
        revealTab(tab->index());
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        int next = -1;
        switch (key->key()) {
        case Qt::Key_Left:
            next = tab->index() - 1;
            break;
        case Qt::Key_Right:
            next = tab->index() + 1;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = count() - 1;
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        // Arrow keys may carry the keypad flag, which is ignored; with Ctrl, Shift or Alt the key
        // is left to others.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QWidget::eventFilter(watched, event);
        if (next >= 0 && next < count() && next != tab->index()) {
            // The keyboard moves first, then the choice; the tab it left goes once out of view.
            revealTab(next);
            // The neighbour may have had no widget until revealTab placed it.
            if (ResultPillTab *neighbour = this->tab(next))
                neighbour->setFocus(Qt::TabFocusReason);
            choose(next);
            // Needed when next is already the selected tab: setSelectedIndex then returns early
            // and does not place the tabs itself.
            placeTabs();
        }
        // Consumed even at either end of the row, where nothing moves.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// In row coordinates, so scrolling does not change it, and it works for results without a widget.
// An index outside the row gives an empty frame.
QRectF ResultsPillTabBar::tabFrame(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return QRectF(qreal(d->starts[size_t(index)]), 0, qreal(d->starts[size_t(index) + 1] - d->starts[size_t(index)]),
                  tabHeight);
}

void ResultsPillTabBar::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    m_animation->stop();
    // Starts from the pill as last drawn, so a new choice during an animation continues from where
    // the pill is.
    m_animation->setStartValue(m_pill);
    m_animation->setEndValue(tabFrame(index));
    m_animation->start();
    revealTab(index);
    // Called even if revealTab did not scroll, because the check marks still have to move to the
    // new tab.
    placeTabs();
}

void ResultsPillTabBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateScrollButtons();
}

void ResultsPillTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScrollButtons();
    // A running animation writes m_pill itself, and setting it here would make the pill jump.
    if (m_animation->state() != QAbstractAnimation::Running)
        m_pill = tabFrame(m_selectedIndex);
}

void ResultsPillTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(background, SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), dark ? 0.2 : 0.04));
}
