#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

// The application-update wrapper, one per application. This build carries no update framework and
// no update feed, so the updater is never initialized and a user-initiated check says so plainly.
class UpdaterManager : public QObject {
    Q_OBJECT
public:
    bool isUpdaterInitialized() const { return false; }

    // A user-initiated check; the answer is shown window-modal on the given window (application
    // modal when there is none).
    void checkForUpdates(QWidget *window);

    // The message of the last check while it is open (tests read it).
    QMessageBox *openMessage() const;

    static QString noFeedMessage();
    static QString noFeedInformativeText();

private:
    QPointer<QMessageBox> m_message;
};
