#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error of chart, single-value and query blocks that the database does not raise itself.
class ChartBlockError : public std::exception {
public:
    enum class Code { notConnected, noAxesConfigured };

    explicit ChartBlockError(Code code);

    Code code() const { return m_code; }
    // "Not connected to database", "Select X and Y axes to render chart".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QByteArray m_what;
};
