/*
 * Draws a small bar that shows a progress row, an offer row or neither, and passes the user's
 * answer to the host. setState turns its two arguments into m_content, and the rows, the spinner
 * and the shortcuts are then set from that one value. A button or its shortcut leads to the same
 * method, acceptAndRun or reject, which tests m_content, records the event and calls the host's
 * callback. Neither method changes m_content, so the host moves the bar on by calling setState
 * again.
 */
#include "ui/sqleditor/AIErrorSuggestionPopup.h"

#include "services/AnalyticsService.h"
#include "ui/kit/KeyboardShortcut.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace {

// Paints the spinner of its owner.
class SpinnerView : public QWidget {
public:
    explicit SpinnerView(QWidget *parent) : QWidget(parent), spinner(new Spinner(this)) { setFixedSize(16, 16); }
    Spinner *spinner;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        spinner->paint(painter, QRectF(rect()), SystemColors::current(SystemColor::secondaryLabel, this));
    }
};

} // namespace

// onAcceptAndRun and onReject must hold a callable, since they are called without a test, while
// analytics may be null. Both rows are built once here and afterwards only shown or hidden.
AIErrorSuggestionPopup::AIErrorSuggestionPopup(QString fixLabel, std::function<void()> onAcceptAndRun,
                                               std::function<void()> onAcceptOnly, std::function<void()> onReject,
                                               AnalyticsService *analytics, QWidget *parent)
    : QWidget(parent), m_fixLabel(std::move(fixLabel)), m_onAcceptAndRun(std::move(onAcceptAndRun)),
      m_onAcceptOnly(std::move(onAcceptOnly)), m_onReject(std::move(onReject)), m_analytics(analytics)
{
    setObjectName(QStringLiteral("AIErrorSuggestionPopup"));
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 2, 6, 2);
    layout->setSpacing(12);

    m_generatingRow = new QWidget(this);
    auto *generating = new QHBoxLayout(m_generatingRow);
    generating->setContentsMargins(0, 8, 6, 8);
    generating->setSpacing(40);
    m_generatingLabel = new QLabel(m_generatingRow);
    m_generatingLabel->setFont(ViewStyle::font(12));
    auto *spinnerView = new SpinnerView(m_generatingRow);
    m_spinnerView = spinnerView;
    m_spinner = spinnerView->spinner;
    generating->addWidget(m_generatingLabel);
    generating->addWidget(spinnerView);
    generating->addStretch();
    layout->addWidget(m_generatingRow);

    m_offeringRow = new QWidget(this);
    auto *offering = new QHBoxLayout(m_offeringRow);
    offering->setContentsMargins(0, 6, 0, 6);
    offering->setSpacing(8);
    auto *possible = new QLabel(tr("Possible fix"), m_offeringRow);
    m_possibleLabel = possible;
    const QString ctrl = KeyboardModifier::command().symbol;
    m_acceptButton = new StyledButton(ButtonStyle::AICommandPromptPrimaryButtonStyle,
                                      tr("Accept & Run") + QLatin1Char(' ') + ctrl + QStringLiteral("⏎"), m_offeringRow);
    m_rejectButton = new StyledButton(ButtonStyle::AICommandPromptSecondaryButtonStyle, tr("Reject") + QStringLiteral("  ESC"),
                                      m_offeringRow);
    m_acceptButton->setMinimumHeight(18);
    m_rejectButton->setMinimumHeight(18);
    offering->addWidget(possible);
    offering->addStretch();
    offering->addWidget(m_acceptButton);
    offering->addWidget(m_rejectButton);
    layout->addWidget(m_offeringRow);
    connect(m_acceptButton, &QAbstractButton::clicked, this, &AIErrorSuggestionPopup::acceptAndRun);
    connect(m_rejectButton, &QAbstractButton::clicked, this, &AIErrorSuggestionPopup::reject);

    // Scoped to the editor tab that hosts the bar, so they win over the code editor's keys.
    QWidget *scope = parent ? parent : this;
    m_acceptShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), scope);
    m_rejectShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), scope);
    // With this context a key counts only while the focus is in the scope widget or one of its
    // children; the default context would take it anywhere in the window.
    for (QShortcut *shortcut : {m_acceptShortcut, m_rejectShortcut})
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_acceptShortcut, &QShortcut::activated, this, &AIErrorSuggestionPopup::acceptAndRun);
    connect(m_rejectShortcut, &QShortcut::activated, this, &AIErrorSuggestionPopup::reject);
    // Comes last because setState touches the labels, both rows, the spinner and the shortcuts. It
    // leaves the bar with neither row shown and the keys off.
    setState(false, std::nullopt);
}

void AIErrorSuggestionPopup::setFixLabel(const QString &fixLabel)
{
    m_fixLabel = fixLabel;
    m_generatingLabel->setText(tr("Generating ") + m_fixLabel + tr(" Fix"));
}

void AIErrorSuggestionPopup::setState(bool isLoading, const std::optional<QString> &suggestion)
{
    // Loading wins over a suggestion, and an empty suggestion counts as none: (true, "SELECT 1")
    // gives generating, (false, "SELECT 1") offering, (false, "") and (false, nullopt) nothing.
    m_content = isLoading ? Content::generating
                          : (suggestion && !suggestion->isEmpty() ? Content::offering : Content::nothing);
    // Assigns the stored label to itself, which QString allows; the call is made for the text it
    // rebuilds.
    setFixLabel(m_fixLabel);
    // The host calls this again when the appearance changes.
    for (QLabel *label : {m_generatingLabel, m_possibleLabel})
        ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel, this));
    m_generatingRow->setVisible(m_content == Content::generating);
    m_spinner->setRunning(m_content == Content::generating);
    m_offeringRow->setVisible(m_content == Content::offering);
    updateKeys();
    // The width is fixed, so this fits the height to the row now shown.
    adjustSize();
}

void AIErrorSuggestionPopup::updateKeys()
{
    // isHidden reads the bar's own flag, not that of its ancestors. Qt updates the flag before it
    // sends the show or hide event, so both handlers below read the new value here.
    const bool keys = m_content == Content::offering && !isHidden();
    m_acceptShortcut->setEnabled(keys);
    m_rejectShortcut->setEnabled(keys);
}

void AIErrorSuggestionPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateKeys();
}

void AIErrorSuggestionPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateKeys();
}

void AIErrorSuggestionPopup::acceptAndRun()
{
    // The method is public, so a call can come in any state; outside an offer it neither records
    // an event nor calls the host.
    if (m_content != Content::offering)
        return;
    // m_analytics is a QPointer, which turns null if the service is destroyed before the bar.
    if (m_analytics)
        m_analytics->capture(QStringLiteral("ai_error_fix_accepted"),
                             {{QStringLiteral("action"), QStringLiteral("accept_and_run")}});
    m_onAcceptAndRun();
}

void AIErrorSuggestionPopup::reject()
{
    if (m_content != Content::offering)
        return;
    if (m_analytics)
        m_analytics->capture(QStringLiteral("ai_error_fix_rejected"));
    m_onReject();
}

void AIErrorSuggestionPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel keeps the border inside the widget, and the extra 4 at the bottom leave room
    // for the shadow. At a height of 40 the frame runs from 0.5 to 35.5 and the shadow from 4.5 to
    // 39.5.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 10, 10);
    // The shadow goes first, so that the body painted over it leaves just its lower edge in sight.
    painter.fillPath(shape.translated(0, 4), SystemColors::withOpacity(SystemColors::current(NamedTint::black, this), 0.1));
    painter.fillPath(shape, SystemColors::current(SystemColor::controlBackground, this));
    painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 0.5));
    painter.drawPath(shape);
}
