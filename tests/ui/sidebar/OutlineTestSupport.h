/*
 * Puts a tables outline on a bare window and gives tests short calls to read it and act on it. The
 * constructor shows the page, the readers take row texts from the model, and clicks, menu items
 * and answers go straight to the controller, action or button and let events run before returning.
 * Alerts are found as children of the window, so one raised by a call can be answered by the next.
 */
#pragma once

#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "ui/sidebar/DatabaseListViewController.h"
#include "ui/sidebar/HoverTrackingOutlineView.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/sidebar/TablesOutlineModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

// A window holding one tables outline of a connection instance.
struct OutlinePage {
    explicit OutlinePage(ConnectionInstance *instance)
        : viewModel(nullptr, instance)
    {
        window.resize(320, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the outline, so the page keeps a plain pointer. The
        // instance's environment must have notifications set, since the pointer is dereferenced
        // here.
        outline = new DatabaseListViewController(instance, &viewModel, *instance->environment().notifications, &window);
        layout->addWidget(outline);
        window.show();
        settle();
    }

    // Takes several turns because an event handled in one may queue another for the next. It does
    // not wait for work that has not been posted yet.
    static void settle(int turns = 5)
    {
        for (int i = 0; i < turns; ++i)
            QApplication::processEvents();
    }

    TablesOutlineModel *model() const { return outline->outlineModel(); }
    HoverTrackingOutlineView *view() const { return outline->outlineView(); }

    QStringList topLevelNames() const
    {
        QStringList names;
        for (int i = 0; i < model()->rowCount(); ++i)
            names.append(model()->index(i, 0).data().toString());
        return names;
    }
    QStringList childNames(const QModelIndex &parent) const
    {
        QStringList names;
        for (int i = 0; i < model()->rowCount(parent); ++i)
            names.append(model()->index(i, 0, parent).data().toString());
        return names;
    }
    QModelIndex indexNamed(const QString &name, const QModelIndex &parent = {}) const
    {
        for (int i = 0; i < model()->rowCount(parent); ++i)
            if (model()->index(i, 0, parent).data().toString() == name)
                return model()->index(i, 0, parent);
        return {};
    }
    QModelIndex functionsGroup() const { return model()->indexOf(Row::functionsGroup()); }

    // A click at x points from the row's left edge; negative counts from its right edge.
    void clickRow(const QModelIndex &index, int x)
    {
        view()->scrollTo(index);
        const QRect rect = view()->visualRect(index);
        // In a viewport 300 wide, 12 stays 12 and -20 becomes 280.
        const int at = x >= 0 ? x : view()->viewport()->width() + x;
        outline->rowClicked(index, QPoint(at, rect.center().y()));
        settle();
    }

    QStringList menuTitles(const QModelIndex &index)
    {
        std::unique_ptr<QMenu> menu(outline->makeContextMenu(index));
        if (!menu)
            return {};
        QStringList titles;
        for (QAction *action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
    // Runs the menu item of the row with that title.
    bool trigger(const QModelIndex &index, const QString &title)
    {
        std::unique_ptr<QMenu> menu(outline->makeContextMenu(index));
        // Without a menu the list is empty, so the result is false, as for an unknown title.
        for (QAction *action : menu ? menu->actions() : QList<QAction *>())
            if (action->text() == title) {
                action->trigger();
                // Events run while the menu still exists; it is deleted on return.
                settle();
                return true;
            }
        return false;
    }

    QList<QMessageBox *> alerts() const { return window.findChildren<QMessageBox *>(); }
    // Answers the one open alert with the button of that title.
    bool answer(const QString &button)
    {
        for (QMessageBox *box : alerts())
            for (QAbstractButton *candidate : box->buttons())
                if (candidate->text() == button) {
                    candidate->click();
                    settle();
                    // Returning at once matters: the click may have closed and deleted the box
                    // whose buttons are being walked.
                    return true;
                }
        return false;
    }
    void closeAlerts()
    {
        // The loop walks a separate list of pointers, so deleting a box does not disturb it.
        for (QMessageBox *box : alerts())
            delete box;
    }

    QWidget window;
    SidebarViewModel viewModel;
    DatabaseListViewController *outline = nullptr;
};
