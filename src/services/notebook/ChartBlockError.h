#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error of a chart block whose configuration cannot be drawn. (A block without a session gets
// the session's own DriverSessionError.)
class ChartBlockError : public std::exception {
public:
    enum class Code { noAxesConfigured };

    explicit ChartBlockError(Code code);

    Code code() const { return m_code; }
    // "Select X and Y axes to render chart".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QByteArray m_what;
};
