/*
 * Lays three toolbars over one strip (normal, publish preview and published dashboard) and shows
 * one of them according to the tab state. The toolbar's buttons mostly just change that state or
 * call the models; the signals that follow schedule loops whose bodies read the state again and
 * adjust the widgets, so a change made elsewhere shows in the same way. The published toolbar also
 * carries a refresh status button, which times its own text updates and opens a popover. The
 * widgets keep a plain pointer to the models, which therefore have to outlive them.
 */
#include "ui/notebook/NotebookToolbar.h"

#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/RefreshStatusText.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int slideMs = 300;
constexpr int fadeMs = 200;

// The label lets the mouse through, so a click on a button's text or icon reaches the button under
// it. No colour is set here; that is left to the callers and to appearanceChanged.
QLabel *makeLabel(QWidget *parent, const QString &text, int size, QFont::Weight weight)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ViewStyle::font(size, weight));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// One side of the segment control: its title in the label colour while active, else secondary.
class SegmentButton : public PaintedButton {
public:
    SegmentButton(const QString &title, QWidget *parent) : PaintedButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setFont(ViewStyle::font(11, QFont::Medium));
        setMinimumSize(80, 28);
    }
    // The 24 leaves 12 pixels on either side of the title, and 80 is the floor: a title 50 wide
    // gives 80, one 70 wide gives 94.
    QSize sizeHint() const override { return {std::max(80, fontMetrics().horizontalAdvance(text()) + 24), 28}; }

protected:
    void paintButton(QPainter &painter, bool dark) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(SystemColors::color(isChecked() ? SystemColor::label : SystemColor::secondaryLabel, dark));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    // Inset by one pixel with a corner radius of 7, the radius of the highlight drawn behind the
    // button, so ring and highlight have matching corners.
    QPainterPath focusRingPath() const override
    {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        return ring;
    }
};

QString statusLabel(NotebookStatus status) { return rawValue(status); }

} // namespace

NotebookSegmentControl::NotebookSegmentControl(QWidget *parent)
    : QWidget(parent), m_notebook(new SegmentButton(tr("Notebook"), this)),
      m_dashboard(new SegmentButton(tr("Dashboard"), this)), m_slide(new QVariantAnimation(this))
{
    // The curve starts fast and settles slowly. QEasingCurve needs a Bezier spline to end at (1,
    // 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    m_slide->setEasingCurve(curve);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlightX = value.toReal();
        update();
    });
    m_notebook->setChecked(true);
    // Both sides take the wider of the two hints, so a highlight of one width fits either. With
    // hints of 80 and 94 both become 94 wide, and the control is 2 * 94 + 4 = 192 wide, 2 pixels
    // of track showing at either end.
    const int width = std::max(m_notebook->sizeHint().width(), m_dashboard->sizeHint().width());
    m_notebook->setGeometry(2, 2, width, 28);
    m_dashboard->setGeometry(2 + width, 2, width, 28);
    setFixedSize(2 * width + 4, 32);
    // Has to follow the setGeometry calls, since the target is read from a button's x.
    m_highlightX = targetPosition();
}

qreal NotebookSegmentControl::targetPosition() const { return (m_dashboardActive ? m_dashboard : m_notebook)->x(); }

bool NotebookSegmentControl::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

void NotebookSegmentControl::setDashboardActive(bool dashboard, bool animated)
{
    m_dashboardActive = dashboard;
    // The tints swap at once; the highlight slides.
    m_notebook->setChecked(!dashboard);
    m_dashboard->setChecked(dashboard);
    // A slide under way stops where it is and the next one starts from that point, so a quick
    // switch back doesn't jump. With the buttons at 2 and 96, a slide interrupted at 40 runs from
    // 40 back to 2.
    m_slide->stop();
    // When the highlight already stands at its target there is nothing to slide, so it is placed
    // directly, just as for a call without animation.
    if (!animated || m_highlightX == targetPosition()) {
        m_highlightX = targetPosition();
        update();
        return;
    }
    m_slide->setDuration(InterfaceEnvironment::motionDuration(this, slideMs, 0));
    m_slide->setStartValue(m_highlightX);
    m_slide->setEndValue(targetPosition());
    m_slide->start();
}

void NotebookSegmentControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A running slide goes on setting the position itself; moving the highlight here as well would
    // make it jump.
    if (!isSliding())
        m_highlightX = targetPosition();
}

void NotebookSegmentControl::paintEvent(QPaintEvent *)
{
    // Painted from back to front: the track, a shadow half a pixel larger than the highlight on
    // every side, then the highlight. The two buttons are child widgets and paint after their
    // parent, so their titles end up on top.
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NotebookColors::segmentTrack(dark));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QRectF highlight(m_highlightX, 2, m_notebook->width(), m_notebook->height());
    painter.setBrush(NotebookColors::segmentHighlightShadow());
    painter.drawRoundedRect(highlight.adjusted(-0.5, -0.5, 0.5, 0.5), 7.5, 7.5);
    painter.setBrush(NotebookColors::segmentHighlight(dark));
    painter.drawRoundedRect(highlight, 7, 7);
}

// An empty clock falls back to the current UTC time, while a given one decides what counts as now
// for the status text and the popover. updateDisplay ends the constructor because it touches the
// icon, the spinner, the label and the timer, which must exist by then.
RefreshStatusButton::RefreshStatusButton(NotebookTabModels *models, Clock clock, QWidget *parent)
    : HoverFillButton(parent), m_models(models),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_warningIcon(new QLabel(this)), m_spinner(new SpinnerIndicator(Spinner::miniSize, this)),
      m_timeLabel(makeLabel(this, QString(), 11, QFont::Normal)), m_refreshTimer(new QTimer(this)),
      m_refreshingLoop([this] { updateDisplay(); })
{
    setCornerRadius(6);
    connect(this, &QAbstractButton::clicked, this, &RefreshStatusButton::activate);
    m_warningIcon->setAccessibleName(tr("Data may be stale"));
    m_warningIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_warningIcon->setFixedSize(14, 14);
    m_warningIcon->setAlignment(Qt::AlignCenter);
    m_warningIcon->hide();
    m_spinner->hide();
    // One shot per update: updateDisplay works out the next delay afresh and starts the timer
    // again, so the interval can change as the data ages.
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &RefreshStatusButton::updateDisplay);
    setFixedHeight(28);
    connect(&models->tabState(), &NotebookTabState::isRefreshingChanged, this, [this] { m_refreshingLoop.schedule(); });
    connect(&models->blockModels(), &NotebookBlockModels::lastRefreshFailureCountChanged, this,
            [this] { m_refreshingLoop.schedule(); });
    updateDisplay();
}

RefreshStatusButton::~RefreshStatusButton() = default;

// Asks for the icon's own hidden flag rather than isVisible, which would also be false whenever
// the toolbar around it is not on screen.
bool RefreshStatusButton::isWarningShown() const { return !m_warningIcon->isHidden(); }

bool RefreshStatusButton::isSpinnerShown() const { return !m_spinner->isHidden(); }

// Gives the whole interval the timer was started with, not the time left. There is no value while
// the timer is idle, as it is when the button is hidden or no further update is due.
std::optional<int> RefreshStatusButton::nextUpdateMs() const
{
    if (!m_refreshTimer->isActive())
        return std::nullopt;
    return m_refreshTimer->interval();
}

// Rebuilds everything the button shows from the document, the tab state and the clock, and keeps
// no status of its own between calls. That is why signals, the timer, showEvent and an appearance
// change can all come here.
void RefreshStatusButton::updateDisplay()
{
    const std::optional<QDateTime> refreshedAt = m_models->document().lastRefreshedAt();
    const bool refreshing = m_models->tabState().isRefreshing();
    const RefreshStatusText status = RefreshStatusText::compute(refreshing, refreshedAt, m_clock());
    // The popover's text is worked out once, when it opens, so an open one is closed as soon as a
    // refresh is seen running.
    if (refreshing && m_popover)
        m_popover->close();
    // A refresh that left blocks failing keeps the warning until one succeeds.
    const bool failed = !refreshing && m_models->blockModels().lastRefreshFailureCount() > 0;
    // The icon has two causes, but the text colour below goes by staleness alone. Recent data with
    // 1 failing block shows the warning beside a time in the ordinary secondary colour.
    m_warningIcon->setVisible(status.indicator == RefreshStatusText::Indicator::warning || failed);
    m_spinner->setVisible(status.indicator == RefreshStatusText::Indicator::spinner);
    m_spinner->setRunning(status.indicator == RefreshStatusText::Indicator::spinner);
    // Drawn again on every update because the tint is fixed into the pixmap; this is how the icon
    // follows a change between light and dark.
    m_warningIcon->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                                 SystemColors::current(SystemColor::systemOrange, this),
                                                 devicePixelRatioF()));
    // Without a label in the status the previous text and colour stay, and the accessible name
    // below is then built from that earlier text.
    if (status.label) {
        m_timeLabel->setText(*status.label);
        ViewStyle::setTextColor(m_timeLabel, status.stale ? SystemColors::current(NamedTint::cautionText, this)
                                                              : SystemColors::current(SystemColor::secondaryLabel, this));
    }
    setAccessibleName(tr("Data refreshed: %1").arg(m_timeLabel->text()));
    // Stopped first, so that when no update is due, or the button is hidden, no earlier timer
    // stays running. The delay is rounded up to whole milliseconds so the timer isn't set short of
    // the due time: 0.0004 s becomes 1 ms rather than 0.
    m_refreshTimer->stop();
    // Timed updates run only while the control is on screen.
    if (status.nextUpdateSeconds && isVisible())
        m_refreshTimer->start(int(std::ceil(*status.nextUpdateSeconds * 1000)));
    relayout();
}

// The warning and the spinner share one 14 pixel slot, which counts only while one of them shows.
// For a text 40 wide the button is 8 + 40 + 8 = 56 wide without an icon and 26 + 40 + 8 = 74 with
// one.
QSize RefreshStatusButton::sizeHint() const
{
    const int lead = m_warningIcon->isHidden() && m_spinner->isHidden() ? 8 : 8 + 14 + 4;
    return {lead + m_timeLabel->sizeHint().width() + 8, 28};
}

// The children are placed by hand, not by a layout, so this has to run after any change to the
// text or to which icon shows. The lead here must stay equal to the one in sizeHint, or the text
// would no longer fit the width set from it.
void RefreshStatusButton::relayout()
{
    m_timeLabel->adjustSize();
    const int lead = m_warningIcon->isHidden() && m_spinner->isHidden() ? 8 : 8 + 14 + 4;
    setFixedWidth(sizeHint().width());
    m_warningIcon->move(8, (height() - m_warningIcon->height()) / 2);
    // Centres the spinner in the same 14 pixel slot the warning icon fills, whatever the spinner's
    // own size is.
    m_spinner->move(8 + (14 - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_timeLabel->move(lead, (height() - m_timeLabel->height()) / 2);
    updateGeometry();
}

void RefreshStatusButton::activate()
{
    // An open popover makes this a toggle: it is closed and no second one is created.
    if (m_popover) {
        m_popover->close();
        return;
    }
    showPopover();
}

void RefreshStatusButton::showPopover()
{
    // The clock is read once here, so the relative time in the popover stands still while it is
    // open.
    auto *popover = new RefreshPopoverController(m_models, m_clock(), this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // Sized before it is moved, because the position depends on its width. Under a button 74 wide,
    // a popover 260 wide starts at 74 - 260 = -186, which puts their right edges in line.
    popover->adjustSize();
    // Below the control, right-aligned with it, as the toolbar sits at the top of the card.
    popover->move(mapToGlobal(QPoint(width() - popover->width(), height() + 4)));
    m_popover = popover;
    popover->show();
}

void RefreshStatusButton::showEvent(QShowEvent *event)
{
    HoverFillButton::showEvent(event);
    // The timer was off while the button was hidden, so the text may be out of date. This brings
    // it up to the present and, now that the button is visible, starts the timer again if an
    // update is due.
    updateDisplay();
}

void RefreshStatusButton::hideEvent(QHideEvent *event)
{
    HoverFillButton::hideEvent(event);
    // updateDisplay can still be called while the button is hidden, but its own visibility check
    // keeps it from starting the timer again.
    m_refreshTimer->stop();
}

// The time and the failure count are read once and stay as they were at opening; afterwards only
// the refresh button follows the tab state. The width is fixed, so the wrapped texts decide the
// height.
RefreshPopoverController::RefreshPopoverController(NotebookTabModels *models, const QDateTime &now,
                                                   QWidget *parent)
    : QWidget(parent, Qt::Popup), m_models(models)
{
    setAccessibleName(tr("Data refresh"));
    setAutoFillBackground(true);
    setFixedWidth(260);
    const std::optional<QDateTime> refreshedAt = models->document().lastRefreshedAt();
    const QString relative = refreshedAt ? RefreshStatusText::relativeText(*refreshedAt, now) : tr("never");
    m_title = makeLabel(this, tr("Data refreshed:  %1").arg(relative), 13, QFont::DemiBold);
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label, this));
    // No refresh runs by itself: old data is only marked.
    auto *description = makeLabel(this, tr("Data older than 24 hours is marked as stale."), 12, QFont::Normal);
    description->setWordWrap(true);
    ViewStyle::setTextColor(description, SystemColors::current(SystemColor::secondaryLabel, this));
    const int failures = models->blockModels().lastRefreshFailureCount();
    m_failures = makeLabel(this, failures == 1 ? tr("The last refresh failed for 1 block.")
                                               : tr("The last refresh failed for %1 blocks.").arg(failures),
                           12, QFont::Normal);
    m_failures->setWordWrap(true);
    // The failure line is created even for a count of 0 and then hidden. A layout gives a hidden
    // widget no room, though the spacings of 4 and 10 around it remain.
    m_failures->setVisible(failures > 0);
    ViewStyle::setTextColor(m_failures, SystemColors::current(SystemColor::systemOrange, this));
    m_refreshButton = new PrimaryActionButton(tr("Refresh data now"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    layout->addWidget(description);
    layout->addSpacing(4);
    layout->addWidget(m_failures);
    layout->addSpacing(10);
    layout->addWidget(m_refreshButton);
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] {
        m_models->refreshAll();
        updateButton(true);
    });
    // Followed only until the refresh that is running ends.
    connect(&models->tabState(), &NotebookTabState::isRefreshingChanged, this,
            [this] { updateButton(m_models->tabState().isRefreshing()); });
    // The signal above tells only of changes, so a refresh already running when the popover opens
    // has to be picked up here.
    if (models->tabState().isRefreshing())
        updateButton(true);
}

// Disabling the button keeps a second refresh from being started here while one runs. The
// accessible name is copied from the text, so the two can't drift apart.
void RefreshPopoverController::updateButton(bool refreshing)
{
    m_refreshButton->setEnabled(!refreshing);
    m_refreshButton->setText(refreshing ? tr("Refreshing\u2026") : tr("Refresh data now"));
    m_refreshButton->setAccessibleName(m_refreshButton->text());
}

// The loops are given their bodies here but are scheduled only by the signals connected at the
// end. Before that the toolbars are built and the update methods called directly, so the first
// display doesn't wait for a signal.
NotebookToolbarController::NotebookToolbarController(NotebookTabModels *models,
                                                     NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_models(models), m_modeLoop([this] {
          updateToolbarVisibility();
          updateSegmentSelection(true);
      }),
      m_scrolledLoop([this] { updateScrolledState(); }), m_titleLoop([this] {
          updateScrolledTitle();
          updateScrolledStatus();
      }),
      m_refreshingLoop([this] { updateRunAllSpinner(); })
{
    setObjectName(QStringLiteral("NotebookToolbarController"));
    setFixedHeight(toolbarHeight);
    buildNormalToolbar();
    notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) { appearanceChanged(); });
    buildPreviewToolbar();
    buildPublishedToolbar();
    updateToolbarVisibility();
    updateScrolledState();
    updateScrolledTitle();
    updateScrolledStatus();
    // The first selection is placed without a slide, so a tab that opens on the dashboard doesn't
    // show the highlight travelling there.
    updateSegmentSelection(false);

    // Three signals share one loop. Its body redoes both the choice of toolbar and the segment
    // from the current state, so it doesn't need to know which of them changed.
    connect(&models->tabState(), &NotebookTabState::viewModeChanged, this, [this] { m_modeLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isViewingPublishedChanged, this, [this] { m_modeLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isPublishPreviewingChanged, this, [this] { m_modeLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isScrolledChanged, this, [this] { m_scrolledLoop.schedule(); });
    // Looping over the two signals works because they have the same member pointer type; a signal
    // with other parameters would need a connect of its own.
    for (auto signal : {&NotebookDocument::titleChanged, &NotebookDocument::statusChanged})
        connect(&models->document(), signal, this, [this] { m_titleLoop.schedule(); });
    connect(&models->tabState(), &NotebookTabState::isRefreshingChanged, this, [this] { m_refreshingLoop.schedule(); });
}

QSize NotebookToolbarController::sizeHint() const { return {600, toolbarHeight}; }

// The normal and the preview toolbar each need their own button, so the spinner and icon come back
// through the reference parameters for updateRunAllSpinner to switch. They sit side by side in the
// row, but a hidden widget takes no room, so they appear to swap in place. The icon has no picture
// until appearanceChanged draws it.
ToolbarButtonView *NotebookToolbarController::makeRunAllButton(QWidget *parent, SpinnerIndicator *&spinner, QLabel *&icon)
{
    auto *button = new ToolbarButtonView(parent);
    button->setAccessibleName(tr("Run all"));
    setCustomTooltip(button, tr("Run all"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    spinner = new SpinnerIndicator(Spinner::miniSize, button);
    spinner->hide();
    icon = makeLabel(button, QString(), 11, QFont::Normal);
    icon->setFixedSize(12, 12);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(spinner);
    row->addWidget(icon);
    row->addWidget(makeLabel(button, tr("Run all"), 12, QFont::Normal));
    button->setFixedHeight(28);
    connect(button, &QAbstractButton::clicked, this, &NotebookToolbarController::runAllTapped);
    return button;
}

ToolbarButtonView *NotebookToolbarController::makeTextButton(QWidget *parent, const QString &title, bool secondary)
{
    auto *button = new ToolbarButtonView(parent);
    button->setAccessibleName(title);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(10, 0, 10, 0);
    QLabel *label = makeLabel(button, title, 12, QFont::Normal);
    // The object name is what appearanceChanged goes by when it picks the colour: "secondary" gets
    // the secondary tint, while "primary" falls through to the ordinary label tint.
    label->setObjectName(secondary ? QStringLiteral("secondary") : QStringLiteral("primary"));
    row->addWidget(label);
    button->setFixedHeight(28);
    return button;
}

ToolbarButtonView *NotebookToolbarController::makeIconTitleButton(QWidget *parent, const QString &symbolName,
                                                                  const QString &title)
{
    auto *button = new ToolbarButtonView(parent);
    button->setAccessibleName(title);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    QLabel *icon = makeLabel(button, QString(), 11, QFont::Normal);
    // Carries the symbol's name to appearanceChanged, which cuts off the 7 characters of "symbol:"
    // and draws the rest: "symbol:bubble.fill" gives "bubble.fill". Changing the prefix means
    // changing both places.
    icon->setObjectName(QStringLiteral("symbol:") + symbolName);
    icon->setFixedSize(12, 12);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);
    row->addWidget(makeLabel(button, title, 12, QFont::Normal));
    button->setFixedHeight(28);
    return button;
}

// Starts hidden, and updateScrolledState shows it once the content has scrolled. The labels come
// back through the reference parameters because the normal and the published toolbar each have a
// pair, filled together later.
QWidget *NotebookToolbarController::makeCompactTitle(QWidget *parent, QLabel *&title, QLabel *&status)
{
    auto *container = new QWidget(parent);
    container->hide();
    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    title = makeLabel(container, QString(), 13, QFont::DemiBold);
    status = makeLabel(container, QString(), 11, QFont::Normal);
    column->addWidget(title);
    column->addWidget(status);
    return container;
}

void NotebookToolbarController::buildNormalToolbar()
{
    m_normalToolbar = new QWidget(this);
    // Created before its siblings because Qt stacks later children above earlier ones; made last,
    // the background would cover the buttons. The other two toolbars keep the same order.
    m_scrolledBackground = new ToolbarBlurView(m_normalToolbar);
    m_scrolledBackground->hide();
    m_segment = new NotebookSegmentControl(m_normalToolbar);
    connect(m_segment->notebookButton(), &QAbstractButton::clicked, this, &NotebookToolbarController::selectNotebook);
    connect(m_segment->dashboardButton(), &QAbstractButton::clicked, this, &NotebookToolbarController::selectDashboard);
    m_runAllButton = makeRunAllButton(m_normalToolbar, m_runAllSpinner, m_runAllIcon);
    m_publishButton = makeTextButton(m_normalToolbar, tr("Publish"), false);
    connect(m_publishButton, &QAbstractButton::clicked, this, &NotebookToolbarController::publishTapped);
    m_runAllPublishGroup = new QWidget(m_normalToolbar);
    auto *group = new QHBoxLayout(m_runAllPublishGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    // The button was made as a child of the toolbar before the group existed, and it has to move
    // into the group so that the two buttons are placed as one block.
    m_runAllButton->setParent(m_runAllPublishGroup);
    m_publishButton->setParent(m_runAllPublishGroup);
    group->addWidget(m_runAllButton);
    group->addWidget(m_publishButton);
    m_chatButton = makeIconTitleButton(m_normalToolbar, QStringLiteral("bubble.fill"), tr("Chat"));
    connect(m_chatButton, &QAbstractButton::clicked, this, &NotebookToolbarController::chatTapped);
    m_scrolledTitleContainer = makeCompactTitle(m_normalToolbar, m_scrolledTitleLabel, m_scrolledStatusLabel);
    // Tab follows the screen from left to right: the centred switch, then run all and publish,
    // then chat at the trailing end. A button added to this toolbar needs its place in this chain
    // too.
    setTabOrder(m_segment->notebookButton(), m_segment->dashboardButton());
    setTabOrder(m_segment->dashboardButton(), m_runAllButton);
    setTabOrder(m_runAllButton, m_publishButton);
    setTabOrder(m_publishButton, m_chatButton);
}

void NotebookToolbarController::buildPreviewToolbar()
{
    m_previewToolbar = new QWidget(this);
    m_previewToolbar->hide();
    m_previewScrolledBackground = new ToolbarBlurView(m_previewToolbar);
    m_previewTitle = makeLabel(m_previewToolbar, tr("Dashboard Preview"), 13, QFont::DemiBold);
    m_previewTrailingGroup = new QWidget(m_previewToolbar);
    auto *group = new QHBoxLayout(m_previewTrailingGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    m_previewRunAllButton = makeRunAllButton(m_previewTrailingGroup, m_previewRunAllSpinner, m_previewRunAllIcon);
    m_cancelButton = makeTextButton(m_previewTrailingGroup, tr("Cancel"), true);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &NotebookToolbarController::cancelPublishTapped);
    // The confirming button is of another class than the text buttons beside it, so it isn't built
    // by makeTextButton and gets its own connection here.
    m_publishConfirmButton = new PrimaryToolbarButtonView(tr("Publish"), m_previewTrailingGroup);
    connect(m_publishConfirmButton, &QAbstractButton::clicked, this, &NotebookToolbarController::confirmPublishTapped);
    group->addWidget(m_previewRunAllButton);
    group->addWidget(m_cancelButton);
    group->addWidget(m_publishConfirmButton);
}

void NotebookToolbarController::buildPublishedToolbar()
{
    m_publishedToolbar = new QWidget(this);
    m_publishedToolbar->hide();
    m_publishedScrolledBackground = new ToolbarBlurView(m_publishedToolbar);
    m_publishedScrolledTitleContainer =
        makeCompactTitle(m_publishedToolbar, m_publishedScrolledTitleLabel, m_publishedScrolledStatusLabel);
    m_publishedTitle = makeLabel(m_publishedToolbar, tr("Dashboard"), 13, QFont::DemiBold);
    m_publishedTrailingGroup = new QWidget(m_publishedToolbar);
    auto *group = new QHBoxLayout(m_publishedTrailingGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    // The empty clock makes the button use the current time. This toolbar has no run all button; a
    // refresh is started from the popover that the status button opens.
    m_refreshStatusButton = new RefreshStatusButton(m_models, {}, m_publishedTrailingGroup);
    m_editButton = makeTextButton(m_publishedTrailingGroup, tr("Edit"), false);
    connect(m_editButton, &QAbstractButton::clicked, this, &NotebookToolbarController::editTapped);
    group->addWidget(m_refreshStatusButton);
    group->addWidget(m_editButton);
    // Called here because this is the last toolbar to be built: the tinting reaches into all three
    // and into the refresh status button, so an earlier call would use pointers that are not set
    // yet.
    appearanceChanged();
}

void NotebookToolbarController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutToolbars();
}

// Places the contents of all three toolbars, hidden ones included, so whichever is shown next is
// already in position. It runs again after a resize, a new title or a change of toolbar, since the
// positions depend on size hints and on the width.
void NotebookToolbarController::layoutToolbars()
{
    const QRect strip(0, 0, width(), toolbarHeight);
    for (QWidget *toolbar : {m_normalToolbar, m_previewToolbar, m_publishedToolbar})
        toolbar->setGeometry(strip);
    for (ToolbarBlurView *background : {m_scrolledBackground, m_previewScrolledBackground, m_publishedScrolledBackground})
        background->setGeometry(strip);
    const auto centreY = [](QWidget *widget, int h) { return (toolbarHeight - h) / 2 + 0 * widget->height(); };
    // Returns the group's left edge so that the next group can be placed against it. In a strip
    // 800 wide, a chat button 70 wide lands at 800 - 8 - 70 = 722, and a run all and publish group
    // 180 wide then goes to 722 - 8 - 180 = 534.
    const auto placeTrailing = [&](QWidget *group) {
        const QSize size = group->sizeHint();
        group->setGeometry(width() - 8 - size.width(), centreY(group, size.height()), size.width(), size.height());
        return group->x();
    };
    const auto placeCentred = [&](QWidget *widget) {
        const QSize size = widget->sizeHint();
        widget->setGeometry((width() - size.width()) / 2, centreY(widget, size.height()), size.width(), size.height());
    };
    // The limit is the left edge of whatever stands to the right. The title starts at 16 and keeps
    // a gap of 8 before it: a limit of 300 allows at most 276 pixels, and below 24 the width is
    // held at 0 instead of going negative.
    const auto placeCompactTitle = [&](QWidget *container, int limit) {
        const QSize size = container->sizeHint();
        container->setGeometry(16, centreY(container, size.height()), std::max(0, std::min(size.width(), limit - 8 - 16)),
                               size.height());
    };

    // Normal: compact title, centred switch, then run all and publish, then chat at the trailing end.
    m_segment->move((width() - m_segment->width()) / 2, (toolbarHeight - m_segment->height()) / 2);
    const int chatX = placeTrailing(m_chatButton);
    const QSize groupSize = m_runAllPublishGroup->sizeHint();
    m_runAllPublishGroup->setGeometry(chatX - 8 - groupSize.width(), centreY(m_runAllPublishGroup, groupSize.height()),
                                      groupSize.width(), groupSize.height());
    placeCompactTitle(m_scrolledTitleContainer, m_segment->x());

    placeCentred(m_previewTitle);
    placeTrailing(m_previewTrailingGroup);

    placeCentred(m_publishedTitle);
    const int trailingX = placeTrailing(m_publishedTrailingGroup);
    placeCompactTitle(m_publishedScrolledTitleContainer, trailingX);
}

// The three conditions exclude one another, so exactly one toolbar is chosen. Previewing wins over
// published, and the normal toolbar is left for when neither is set.
void NotebookToolbarController::updateToolbarVisibility()
{
    const bool published = m_models->tabState().isViewingPublished();
    const bool previewing = m_models->tabState().isPublishPreviewing();
    m_normalToolbar->setVisible(!published && !previewing);
    m_previewToolbar->setVisible(previewing);
    m_publishedToolbar->setVisible(!previewing && published);
    layoutToolbars();
}

void NotebookToolbarController::updateSegmentSelection(bool animated)
{
    m_segment->setDashboardActive(m_models->tabState().viewMode() == NotebookViewMode::dashboard, animated);
}

void NotebookToolbarController::updateScrolledState()
{
    const bool scrolled = m_models->tabState().isScrolled();
    // The preview toolbar isn't in this list, as its title is fixed and shows whether or not the
    // content is scrolled.
    m_scrolledTitleContainer->setVisible(scrolled);
    m_publishedScrolledTitleContainer->setVisible(scrolled);
    for (QVariantAnimation *fade : std::as_const(m_fades))
        fade->stop();
    // The fades were stopped above, so none of them still drives a background. qDeleteAll leaves
    // the pointers in the list, so the list has to be cleared before new fades are added.
    qDeleteAll(m_fades);
    m_fades.clear();
    const int duration = InterfaceEnvironment::motionDuration(this, fadeMs, 0);
    // Every background gets its fade, even in the toolbars that are hidden now, so the right one
    // is in place when another toolbar takes over.
    for (ToolbarBlurView *background : {m_scrolledBackground, m_previewScrolledBackground, m_publishedScrolledBackground}) {
        if (scrolled)
            background->show();
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(duration);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        // A visible background goes on from its current strength, so a change of direction doesn't
        // flash: scrolled back to the top at 0.6, it runs from 0.6 down to 0. One that isn't
        // visible starts from 0. The show() above has to come first, since it affects which case
        // applies.
        fade->setStartValue(background->isVisible() ? background->fade() : 0.0);
        fade->setEndValue(scrolled ? 1.0 : 0.0);
        QPointer<ToolbarBlurView> target(background);
        connect(fade, &QVariantAnimation::valueChanged, background, [target](const QVariant &value) {
            if (target)
                target->setFade(value.toReal());
        });
        QPointer<NotebookToolbarController> self(this);
        connect(fade, &QVariantAnimation::finished, this, [self, target] {
            // Hidden only if the content is still at its top once the fade ends.
            if (self && target && !self->m_models->tabState().isScrolled())
                target->hide();
        });
        m_fades.append(fade);
        fade->start();
    }
}

void NotebookToolbarController::updateScrolledTitle()
{
    QString title = m_models->document().title();
    if (title.isEmpty())
        title = tr("Untitled Notebook");
    for (QLabel *label : {m_scrolledTitleLabel, m_publishedScrolledTitleLabel}) {
        label->setText(title);
        label->setToolTip(title);
    }
    // The compact titles are sized from their hints, which change with the text, so they have to
    // be placed again.
    layoutToolbars();
}

void NotebookToolbarController::updateScrolledStatus()
{
    for (QLabel *label : {m_scrolledStatusLabel, m_publishedScrolledStatusLabel})
        label->setText(statusLabel(m_models->document().status()));
}

void NotebookToolbarController::updateRunAllSpinner()
{
    const bool refreshing = m_models->tabState().isRefreshing();
    // Both pairs are switched, although at most one of the two toolbars shows, so changing between
    // normal and preview during a refresh still finds the spinner running. The spinner is stopped
    // as well as hidden when the refresh ends.
    for (auto [icon, spinner] : {std::pair{m_runAllIcon, m_runAllSpinner}, std::pair{m_previewRunAllIcon, m_previewRunAllSpinner}}) {
        icon->setVisible(!refreshing);
        spinner->setVisible(refreshing);
        spinner->setRunning(refreshing);
    }
}

// Colours are fixed into pixmaps and label styles when they are set, so a switch between light and
// dark means setting them all again. The object names given by the make methods decide which
// treatment a label gets.
void NotebookToolbarController::appearanceChanged()
{
    const auto tint = [this](SystemColor role) { return SystemColors::current(role, this); };
    // These two icons have no object name to carry their symbol, so the loop below can't draw them
    // and they are handled here.
    for (QLabel *icon : {m_runAllIcon, m_previewRunAllIcon})
        icon->setPixmap(SymbolImage::pixmap(QStringLiteral("play.fill"), 11, tint(SystemColor::label), devicePixelRatioF()));
    // The search goes through all descendants, so labels added to any toolbar are tinted without
    // being listed. The refresh time is left out because its colour depends on staleness;
    // updateDisplay sets it further down.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QLatin1String("symbol:")))
            label->setPixmap(SymbolImage::pixmap(label->objectName().mid(7), 11, tint(SystemColor::label), devicePixelRatioF()));
        else if (label->objectName() == QLatin1String("secondary"))
            ViewStyle::setTextColor(label, tint(SystemColor::secondaryLabel));
        else if (label != m_refreshStatusButton->timeLabel())
            ViewStyle::setTextColor(label, tint(SystemColor::label));
    }
    // Has to come after the loop, which has just given these labels the ordinary label colour.
    for (QLabel *label : {m_scrolledStatusLabel, m_publishedScrolledStatusLabel})
        ViewStyle::setTextColor(label, tint(SystemColor::secondaryLabel));
    // Tints the time label the loop left out and redraws the warning icon in the new appearance.
    m_refreshStatusButton->updateDisplay();
    update();
}

// The highlight isn't moved here. A real change of mode emits viewModeChanged, which schedules the
// mode loop, and that slides the highlight; choosing the dashboard goes the same way.
void NotebookToolbarController::selectNotebook() { m_models->tabState().setViewMode(NotebookViewMode::notebook); }

void NotebookToolbarController::selectDashboard() { m_models->tabState().setViewMode(NotebookViewMode::dashboard); }

// Nothing is published yet. This opens the preview on the dashboard with the agent panel hidden
// and starts a refresh; confirmPublishTapped or cancelPublishTapped then ends the preview.
void NotebookToolbarController::publishTapped()
{
    m_models->tabState().setPublishPreviewing(true);
    m_models->tabState().setViewMode(NotebookViewMode::dashboard);
    m_models->tabState().setRightSidebarVisible(false);
    m_models->refreshAll();
}

void NotebookToolbarController::confirmPublishTapped()
{
    // The preview flag has to go, since it outranks the published one and would keep the preview
    // toolbar up. If publish() changes nothing, neither flag is set and the normal toolbar
    // returns, still in dashboard mode.
    m_models->tabState().setPublishPreviewing(false);
    m_models->publish();
}

void NotebookToolbarController::cancelPublishTapped()
{
    // What showed before the preview isn't remembered: a tab that was on the dashboard also lands
    // on the notebook, and the agent panel stays hidden. The refresh begun by publishTapped is
    // left to run on.
    m_models->tabState().setPublishPreviewing(false);
    m_models->tabState().setViewMode(NotebookViewMode::notebook);
}

void NotebookToolbarController::editTapped()
{
    // Only the tab's view changes; the document isn't touched and stays published, so loading it
    // again opens the dashboard.
    m_models->tabState().setViewingPublished(false);
    m_models->tabState().setViewMode(NotebookViewMode::notebook);
}

void NotebookToolbarController::runAllTapped()
{
    // The button stays enabled during a refresh and just shows the spinner, so this check is what
    // keeps a second click from starting another pass.
    if (!m_models->tabState().isRefreshing())
        m_models->refreshAll();
}

void NotebookToolbarController::chatTapped()
{
    // The current value is read at each click instead of being kept here, so the toggle stays
    // right after publishing has hidden the panel.
    m_models->tabState().setRightSidebarVisible(!m_models->tabState().isRightSidebarVisible());
}
