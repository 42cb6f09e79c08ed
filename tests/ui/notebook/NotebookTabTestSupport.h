#pragma once

#include "support/TestApplicationEnvironment.h"
#include "support/ShowActive.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/ConnectionStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/NotebookViewController.h"

#include <QApplication>
#include <QWidget>

#include <memory>

// A notebook tab on a page of its own window, over a real store: the notebook, its blocks and the
// saved connections are written first, then the tab opens as the application opens one.
struct NotebookTab {
    explicit NotebookTab(int blockCount = 0, bool published = false, QStringList connectionNames = {})
    {
        interface.appearance = &appearance;
        // Applied once, so that a later change of mode is announced.
        appearance.setMode(AppearanceMode::light);
        notebook = NotebookStore(*app.store).createNotebook();
        notebook->setIsPublished(published);
        NotebookStore(*app.store).save(*notebook);
        for (int i = 0; i < blockCount; ++i)
            NotebookStore(*app.store).save(NotebookBlock(notebook->id(), NotebookBlockKind::text, i));
        QDateTime opened = QDateTime::currentDateTimeUtc();
        for (const QString &name : connectionNames) {
            Connection connection(DatabaseType::postgres, std::nullopt, name, ConnectionColor::blue);
            // Listed newest first: the first name was opened last.
            opened = opened.addSecs(-60);
            connection.setLastOpenedAt(opened);
            ConnectionStore(*app.store).save(connection);
        }
        frame = std::make_unique<QWidget>();
        interface.attach(frame.get());
        frame->resize(1100, 760);
        page = new QWidget(frame.get());
        WindowReader::markAsWindow(page);
        page->setGeometry(0, 0, 1100, 760);
        auto *controller = new NotebookTabModels(notebook->id(), app.environment);
        controller->load();
        data = controller;
        tab = new NotebookViewController(controller, app.environment, page);
        tab->setGeometry(page->rect());
    }

    void show() { showActive(frame.get()); }

    static void settle(int turns = 6)
    {
        for (int i = 0; i < turns; ++i)
            QApplication::processEvents();
    }

    TestApplicationEnvironment app;
    AppearanceService appearance{AppearanceService::Scope::environment, app.notifications};
    InterfaceEnvironment interface;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<QWidget> frame;
    QWidget *page = nullptr;
    NotebookTabModels *data = nullptr;
    NotebookViewController *tab = nullptr;
};
