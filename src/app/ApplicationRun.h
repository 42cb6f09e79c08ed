#pragma once

#include "app/InstanceCheck.h"
#include "app/StoreOpening.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppDelegate;

// One start of the program once its QApplication exists: hands the files and URLs it was given
// to the running copy, or runs the shell until it ends by "Quit Tavo", by its last window closing
// or by a termination signal. Returns the exit status: a failure when the store cannot be opened.
// socketPath: the forwarding socket, empty for the default one. afterLaunch runs once the shell
// has started, before the event loop (tests use it to reach the running program's services).
// store: the default store, already being opened; without one the shell opens it when needed.
// instanceCheck: the check for a running copy, already begun on the default socket; without one
// it is made on socketPath.
int runApplication(const QStringList &arguments, const QString &workingDirectory, const QString &socketPath = {},
                   const std::function<void(AppDelegate &)> &afterLaunch = {},
                   std::unique_ptr<StoreOpening> store = nullptr, std::unique_ptr<InstanceCheck> instanceCheck = nullptr);
