/*
 * Shows one of two pages, signed out or signed in, and derives everything on them from the sign-in
 * service. The buttons only start a login or logout; they change nothing on the pane themselves.
 * The service then reports a change, and refresh() reads its whole state again and sets page,
 * buttons, spinner and messages together. The same refresh runs at the end of construction, at
 * each showing and when a sign-in setting changes, so no state is kept here that could drift from
 * the service.
 */
#include "ui/settings/AccountSettingsView.h"

#include "platform/UserDefaults.h"
#include "services/account/SignInConfiguration.h"
#include "services/account/WorkOSAuthService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The mini indeterminate progress indicator under the buttons.
class ProgressIndicator : public QWidget {
public:
    // The spinner is a child object that this widget paints itself, at exactly the mini size, so
    // rect() in paintEvent() is the spinner's whole area.
    explicit ProgressIndicator(QWidget *parent) : QWidget(parent), m_spinner(new Spinner(this))
    {
        setFixedSize(Spinner::miniSize, Spinner::miniSize);
        setAccessibleName(tr("Signing in"));
    }
    // Hidden while idle, when it also takes no room in the column.
    void setRunning(bool running)
    {
        m_spinner->setRunning(running);
        setVisible(running);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_spinner->paint(painter, rect(), SystemColors::current(SystemColor::secondaryLabel, this));
    }

private:
    Spinner *m_spinner;
};

// Leaves the text format at QLabel's automatic choice. Labels whose text is filled in at run time,
// the error and the signed-in address, are therefore switched to plain text where they are
// created.
QLabel *textLabel(const QString &text, int size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ViewStyle::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AccountSettingsView::AccountSettingsView(WorkOSAuthService *signIn, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), m_signIn(signIn), m_pages(new QStackedWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto *signedOut = new QWidget(m_pages);
    auto *column = new QVBoxLayout(signedOut);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(20);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto *image = new QLabel(signedOut);
        image->setPixmap(icon.pixmap(96, 96));
        image->setAlignment(Qt::AlignCenter);
        image->setContentsMargins(0, 8, 0, 0);
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    column->addWidget(textLabel(tr("Get Started"), 22, QFont::DemiBold, signedOut), 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 4, 0, 0);
    m_signUp = new StyledButton(ButtonStyle::TintedGlassButtonStyle, tr("Sign Up"), signedOut);
    // The label's frame is at least 80 points wide, the text centred in it.
    const QMarginsF capsulePadding = ButtonStyles::padding(ButtonStyle::TintedGlassButtonStyle, {});
    // A button's width includes the style's padding, so it is added to the 80 points meant for the
    // text. Paddings of 14.25 on each side would give 108.5, rounded up to 109; rounding down
    // would leave the text less than 80.
    m_signUp->setMinimumWidth(qCeil(80 + capsulePadding.left() + capsulePadding.right()));
    m_logIn = new StyledButton(ButtonStyle::SecondaryButtonStyle, tr("Log In"), signedOut);
    for (StyledButton *button : {m_signUp, m_logIn})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_signUp);
    buttons->addWidget(m_logIn);
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);
    m_progress = new ProgressIndicator(signedOut);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_error = textLabel({}, 12, QFont::Normal, signedOut);
    m_error->setWordWrap(true);
    m_error->setFixedWidth(360);
    m_error->setTextFormat(Qt::PlainText);
    // The error draws with its own palette role, which refresh() fills with the system red.
    // Setting the colour there leaves the label's ordinary text role alone.
    m_error->setForegroundRole(QPalette::BrightText);
    column->addWidget(m_error, 0, Qt::AlignHCenter);
    m_notConfigured = textLabel(WorkOSAuthService::notConfiguredMessage(), 12, QFont::Normal, signedOut);
    m_notConfigured->setWordWrap(true);
    m_notConfigured->setFixedWidth(360);
    ViewStyle::followTextColor(m_notConfigured, SystemColor::secondaryLabel);
    column->addWidget(m_notConfigured, 0, Qt::AlignHCenter);
    m_pages->addWidget(signedOut);

    auto *signedIn = new QWidget(m_pages);
    auto *signedInColumn = new QVBoxLayout(signedIn);
    signedInColumn->setContentsMargins(32, 70, 32, 24);
    signedInColumn->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_signedInAs = textLabel({}, 11, QFont::Normal, signedIn);
    ViewStyle::followTextColor(m_signedInAs, SystemColor::secondaryLabel);
    m_signedInAs->setTextFormat(Qt::PlainText);
    m_signOut = new StyledButton(ButtonStyle::AccentTextButtonStyle, tr("Sign out"), signedIn);
    m_signOut->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_signedInAs);
    row->addWidget(m_signOut);
    signedInColumn->addLayout(row);
    // The pages are told apart by position: the signed-out page was added first and has index 0,
    // this one has index 1. refresh() and showsSignedInPage() use these numbers, so the order of
    // the two addWidget() calls must stay.
    m_pages->addWidget(signedIn);

    // Without a service nothing is connected, and refresh() keeps the sign-up and log-in buttons
    // disabled. The service is the context object of the clicks, so these connections end with it;
    // the buttons belong to the pane, so no click can arrive after the pane is gone.
    if (m_signIn) {
        connect(m_signUp, &StyledButton::clicked, m_signIn, [this] { m_signIn->login(true, QStringLiteral("account_pane")); });
        connect(m_logIn, &StyledButton::clicked, m_signIn, [this] { m_signIn->login(false, QStringLiteral("account_pane")); });
        connect(m_signOut, &StyledButton::clicked, m_signIn, [this] { m_signIn->logout(); });
        connect(m_signIn, &WorkOSAuthService::changed, this, &AccountSettingsView::refresh);
    }
    // The three settings that make up the sign-in configuration can change while the pane is open,
    // and the buttons and the note must follow. Other keys are of no interest here.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == SignInConfiguration::apiBaseKey || key == SignInConfiguration::clientIdKey
            || key == SignInConfiguration::redirectURIKey)
            refresh();
    });
    // Must come last, as it touches nearly every widget created above.
    refresh();
}

bool AccountSettingsView::showsSignedInPage() const
{
    return m_pages->currentIndex() == 1;
}

// Catches up with whatever changed without a signal while the pane was hidden, and takes the error
// colour anew for the present appearance.
void AccountSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// A null service counts as signed out, not configured, idle and without error, so each question to
// it is guarded. Example: configured and loading disables both buttons and shows the spinner; when
// loading ends with an error, the buttons come back and the error appears below them.
void AccountSettingsView::refresh()
{
    const bool signedIn = m_signIn && m_signIn->currentUser();
    m_pages->setCurrentIndex(signedIn ? 1 : 0);
    if (signedIn)
        m_signedInAs->setText(tr("Signed in as %1").arg(m_signIn->currentUser()->email));
    const bool configured = m_signIn && m_signIn->isConfigured();
    const bool loading = m_signIn && m_signIn->isLoading();
    m_signUp->setEnabled(configured && !loading);
    m_logIn->setEnabled(configured && !loading);
    // The header knows the indicator only as a QWidget. The cast holds because the constructor
    // stores nothing but a ProgressIndicator in m_progress.
    static_cast<ProgressIndicator *>(m_progress)->setRunning(loading);
    const std::optional<QString> error = m_signIn ? m_signIn->authError() : std::nullopt;
    // The not-configured note says it once; the same text as an error would repeat it.
    m_notConfigured->setVisible(!configured);
    m_error->setVisible(error && configured);
    // Set even while the label is hidden, so an old message is cleared as soon as the service has
    // none.
    m_error->setText(error.value_or(QString()));
    // Changes a copy of the label's palette and sets it back, which keeps its other colours.
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::BrightText, SystemColors::current(SystemColor::systemRed, this));
    m_error->setPalette(palette);
}
