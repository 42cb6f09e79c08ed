/*
 * Builds the decoding error, caching UTF-8 bytes so what() returns a lasting pointer.
 */
#include "model/CodingError.h"

DecodingError::DecodingError(Kind kind, QString description, QStringList codingPath)
    : m_kind(kind), m_description(std::move(description)), m_codingPath(std::move(codingPath)),
      m_what(m_description.toUtf8())
{
}
