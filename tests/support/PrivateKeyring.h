#pragma once

#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <atomic>

// The Secret Service checks run in a child copy of the test program, so that each one meets only
// the bus it was given (GLib keeps one session bus connection per process).

struct ChildRun {
    bool passed = false;
    QString output;
};

// Runs the one (disabled) test "suite.name" of this program in a child with this environment.
ChildRun runChildTest(const QString &test, const QProcessEnvironment &environment);

// A private session bus and GNOME Keyring, both ended with the object.
class PrivateKeyring {
public:
    PrivateKeyring() = default;
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;
    ~PrivateKeyring();

    // Empty when everything started; otherwise why not.
    QString start();

    // What a child needs to meet this keyring only.
    QProcessEnvironment environment;

private:
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_keyring;
};

// Starts the keyring or ends the test: a failure under CI, a skip elsewhere.
#define TAVO_START_PRIVATE_KEYRING(keyring)                                                              \
    if (const QString keyring##Failure = (keyring).start(); !keyring##Failure.isEmpty()) {               \
        if (TestServers::runningUnderCI())                                                               \
            FAIL() << "Secret Service for the test did not start: " << keyring##Failure.toStdString();  \
        GTEST_SKIP() << "Secret Service for the test did not start: " << keyring##Failure.toStdString(); \
    }

// In a child: locks every collection of the session's Secret Service. Empty when done; otherwise why not.
QString lockEveryKeyringCollection();

// In a child: stands in for the desktop's prompter on the session bus. It takes every prompt the
// keyring opens and answers none, as a person who has not yet answered the unlock dialog; the
// prompts end, dismissed, when it is dropped.
class HeldKeyringPrompts {
public:
    HeldKeyringPrompts() = default;
    HeldKeyringPrompts(const HeldKeyringPrompts &) = delete;
    HeldKeyringPrompts &operator=(const HeldKeyringPrompts &) = delete;
    ~HeldKeyringPrompts();

    // Empty when it holds the prompter's name; otherwise why not.
    QString start();
    // The prompts the keyring opened so far.
    int opened() const { return m_opened; }

private:
    struct _GDBusConnection *m_connection = nullptr;
    std::atomic<int> m_opened = 0;

    friend struct HeldKeyringPromptsFilter;
};
