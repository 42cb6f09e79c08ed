/*
 * Runs update checks, either on request or from a six-hour timer, and turns a result into a
 * message box. Both paths end in the coroutine runCheck, which holds m_checking while the feed is
 * read and then hands the result to present; a background check stops short of that unless a newer
 * version was found. m_checking and m_message together keep checks and answers from overlapping,
 * so both paths test them first. The timer exists only once start has run.
 */
#include "app/UpdaterManager.h"

#include "platform/UserDefaults.h"
#include "ui/kit/AppVersion.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcUpdates, "tavo.updates", QtInfoMsg)

UpdaterManager::UpdaterManager(UserDefaults &defaults, URLOpener openURL, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_openURL(openURL ? std::move(openURL) : URLOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{
}

QMessageBox *UpdaterManager::openMessage() const
{
    return m_message;
}

void UpdaterManager::checkForUpdates(QWidget *window)
{
    // One answer at a time: a second request brings the open one forward.
    if (m_message) {
        m_message->raise();
        m_message->activateWindow();
        return;
    }
    // A running check, manual or background, absorbs the request; nothing is queued for later.
    if (m_checking)
        return;
    qCInfo(lcUpdates) << "Manual update check initiated";
    runCheck(this, window, false);
}

void UpdaterManager::start()
{
    // The timer pointer doubles as the "started" flag, so a second call adds no second timer or
    // connection.
    if (m_schedule)
        return;
    m_schedule = new QTimer(this);
    m_schedule->setInterval(std::chrono::hours(6));
    connect(m_schedule, &QTimer::timeout, this, &UpdaterManager::checkInBackground);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("autoCheckForUpdates"))
            followAutomaticChecks();
    });
    // Applies the stored setting now, because the signal above reports only later changes.
    followAutomaticChecks();
    // The timer first fires after a full interval, so the immediate check is queued separately for
    // the next event-loop turn.
    if (checksAutomatically())
        QTimer::singleShot(0, this, &UpdaterManager::checkInBackground);
}

void UpdaterManager::checkInBackground()
{
    if (!m_checking && !m_message)
        runCheck(this, nullptr, true);
}

bool UpdaterManager::checksAutomatically() const
{
    return m_schedule && m_schedule->isActive();
}

// Needs m_schedule, so it is called only from start and from the connection made there, after the
// timer exists.
void UpdaterManager::followAutomaticChecks()
{
    if (m_defaults.boolValue(QStringLiteral("autoCheckForUpdates"), true))
        m_schedule->start();
    else
        m_schedule->stop();
    qCInfo(lcUpdates) << "Automatic update checks:" << m_schedule->isActive();
}

QCoro::Task<void> UpdaterManager::runCheck(QPointer<UpdaterManager> self, QPointer<QWidget> window, bool background)
{
    // A QCoro task runs at once up to its first wait, so self is still alive here and needs no
    // test.
    self->m_checking = true;
    // The checker lives in the coroutine frame and so outlasts the suspension.
    UpdateChecker checker(self->m_defaults, appVersionString(), false);
    auto check = checker.check();
    const UpdateCheckResult result = co_await std::move(check);
    // The manager may have been destroyed during the wait; the QPointer is then null and no member
    // may be touched.
    if (!self)
        co_return;
    // Cleared before the early return below, so a silent background check also makes room for the
    // next one.
    self->m_checking = false;
    // A check of its own says nothing unless there is something new.
    if (background && result.status != UpdateCheckResult::Status::updateAvailable) {
        qCInfo(lcUpdates) << "Background update check finished without news";
        co_return;
    }
    // If the window was closed during the wait, its QPointer passes null and the box becomes
    // application modal.
    self->present(result, window);
}

void UpdaterManager::present(const UpdateCheckResult &result, QWidget *window)
{
    using Status = UpdateCheckResult::Status;
    auto *box = new QMessageBox(window);
    // Deleting the box on close also nulls m_message, which is what lets the next check through.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setWindowTitle(tr("Check for Updates"));
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    switch (result.status) {
    case Status::notConfigured:
        box->setText(tr("Updates are not configured"));
        box->setInformativeText(tr("Tavo has no update feed configured: set the update host in the settings to "
                                   "check for new versions."));
        break;
    case Status::invalidAddress:
    case Status::failed:
        qCWarning(lcUpdates) << "Update check failed:" << result.error;
        box->setIcon(QMessageBox::Warning);
        box->setText(tr("Tavo could not check for updates"));
        box->setInformativeText(result.error);
        break;
    case Status::upToDate:
        box->setText(tr("You're up to date"));
        box->setInformativeText(tr("Tavo %1 is the newest version on the %2 channel.")
                                    .arg(appVersionString(), update_channel::title(result.channel)));
        break;
    case Status::updateAvailable: {
        box->setText(tr("Tavo %1 is available").arg(result.newestVersion));
        box->setInformativeText(tr("You have version %1. Tavo does not download or install updates itself; get "
                                   "the new version the way you installed this one.")
                                    .arg(appVersionString()));
        if (!result.pageURL.isEmpty()) {
            QPushButton *page = box->addButton(tr("View Release Page"), QMessageBox::ActionRole);
            // Copied for the lambda, because result refers to a local of runCheck that is gone
            // when the button is clicked.
            const QUrl url = result.pageURL;
            QObject::connect(page, &QPushButton::clicked, this, [this, url] { m_openURL(url); });
        }
        break;
    }
    }
    m_message = box;
    // Returns without waiting for the user, so m_message is the only record of the open box.
    box->open();
}
