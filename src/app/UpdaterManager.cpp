#include "app/UpdaterManager.h"

#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcUpdates, "tavo.updates", QtInfoMsg)

QMessageBox *UpdaterManager::openMessage() const
{
    return m_message;
}

QString UpdaterManager::noFeedMessage()
{
    return tr("Updates are not available");
}

QString UpdaterManager::noFeedInformativeText()
{
    return tr("This build of Tavo has no update feed, so it cannot check for updates. "
              "Install newer versions the way you installed this one.");
}

void UpdaterManager::checkForUpdates(QWidget *window)
{
    if (!isUpdaterInitialized())
        qCInfo(lcUpdates) << "Cannot check for updates: updater not initialized";
    // One answer at a time: a second request brings the open one forward.
    if (m_message) {
        m_message->raise();
        m_message->activateWindow();
        return;
    }
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(tr("Check for Updates"));
    box->setText(noFeedMessage());
    box->setInformativeText(noFeedInformativeText());
    box->setStandardButtons(QMessageBox::Ok);
    m_message = box;
    box->open();
}
