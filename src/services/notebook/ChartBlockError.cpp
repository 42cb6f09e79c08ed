/*
 * Turns an error code into its display text, built once at construction after m_code, which
 * description() reads.
 */
#include "services/notebook/ChartBlockError.h"

ChartBlockError::ChartBlockError(Code code) : m_code(code), m_what(description().toUtf8()) { }

QString ChartBlockError::description() const
{
    switch (m_code) {
    case Code::noAxesConfigured:
        return QStringLiteral("Select X and Y axes to render chart");
    }
    return {};
}
