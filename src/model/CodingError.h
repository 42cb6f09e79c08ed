#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// A failure to read a coded (JSON) form: its kind, the sentence, and the path of keys to where it happened.
class DecodingError : public std::exception {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, QString description, QStringList codingPath = {});

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    const QStringList &codingPath() const { return m_codingPath; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QStringList m_codingPath;
    QByteArray m_what;
};
