#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <optional>

// Process-wide settings a test changes for one scope. Each guard puts back what it found when it
// ends, however the test leaves (a failed assertion returns early), so no test body ends in resets.

// Sets an environment variable, or unsets it when value is none.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        apply(value);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;
    ~ScopedEnvironmentVariable() { restore(); }

    // Puts the previous state back now; the guard's end then changes nothing.
    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        apply(m_wasSet ? std::optional<QByteArray>(m_previous) : std::nullopt);
    }

private:
    void apply(const std::optional<QByteArray> &value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
    bool m_restored = false;
};

// The time zone the C library converts local times in (TZ, read again by tzset).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : m_variable("TZ", QByteArray(zone)) { tzset(); }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;
    ~ScopedTimeZone()
    {
        m_variable.restore();
        tzset();
    }

private:
    ScopedEnvironmentVariable m_variable;
};

// Sends every log message to handler.
class ScopedMessageHandler {
public:
    explicit ScopedMessageHandler(QtMessageHandler handler) : m_previous(qInstallMessageHandler(handler)) { }
    ScopedMessageHandler(const ScopedMessageHandler &) = delete;
    ScopedMessageHandler &operator=(const ScopedMessageHandler &) = delete;
    ~ScopedMessageHandler() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

// The locale QLocale() gives, which number and date texts follow.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale &locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;
    ~ScopedDefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// The application's version text.
class ScopedApplicationVersion {
public:
    explicit ScopedApplicationVersion(const QString &version) : m_previous(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(version);
    }
    ScopedApplicationVersion(const ScopedApplicationVersion &) = delete;
    ScopedApplicationVersion &operator=(const ScopedApplicationVersion &) = delete;
    ~ScopedApplicationVersion() { QCoreApplication::setApplicationVersion(m_previous); }

private:
    QString m_previous;
};

// Logging filter rules; Qt cannot hand back the rules in force, so the end clears them again.
class ScopedLoggingRules {
public:
    explicit ScopedLoggingRules(const QString &rules) { QLoggingCategory::setFilterRules(rules); }
    ScopedLoggingRules(const ScopedLoggingRules &) = delete;
    ScopedLoggingRules &operator=(const ScopedLoggingRules &) = delete;
    ~ScopedLoggingRules() { QLoggingCategory::setFilterRules(QString()); }
};
