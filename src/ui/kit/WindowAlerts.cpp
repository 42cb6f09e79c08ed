/*
 * Puts up message boxes without blocking: both functions return once the box is open, and the box
 * deletes itself when closed. A confirmed answer arrives later through the callback.
 */
#include "ui/kit/WindowAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
bool isInWindow(QWidget *view)
{
    // A top-level widget is its own window(), so passing one gives false even when it is visible.
    return view && view->window() != view && view->isVisible();
}
} // namespace

void WindowAlerts::presentError(QWidget *view, const QString &title, const QString &message)
{
    if (!isInWindow(view))
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, view->window());
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool WindowAlerts::confirm(QWidget *view, const QString &title, const QString &message, const QString &confirmTitle,
                           std::function<void()> onConfirm)
{
    if (!isInWindow(view))
        return false;
    auto *box = new QMessageBox(view->window());
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirmButton = box->addButton(confirmTitle, QMessageBox::DestructiveRole);
    box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirmButton);
    // The lambda owns the callback, so nothing of it has to stay alive in the caller. Dismissing
    // with Escape counts as Cancel, and an empty callback is skipped.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirmButton, onConfirm = std::move(onConfirm)] {
        if (box->clickedButton() == confirmButton && onConfirm)
            onConfirm();
    });
    box->open();
    // True means the question was asked, not that it was confirmed.
    return true;
}
