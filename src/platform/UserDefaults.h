#pragma once

#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>

// The application's settings: one JSON file, types kept, written atomically after every change.
// A key never written, or holding another type than the reader expects, reads as the default.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // "<XDG config>/Tavo/settings.json".
    static UserDefaults &standard();
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const;

    bool contains(const QString &key) const;
    bool boolValue(const QString &key, bool defaultValue = false) const;
    qint64 integerValue(const QString &key, qint64 defaultValue = 0) const;
    // Integers read as doubles too.
    double doubleValue(const QString &key, double defaultValue = 0.0) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;
    // Empty unless the key holds a list of texts only.
    QStringList stringList(const QString &key) const;
    QVariantMap map(const QString &key) const;
    std::optional<nlohmann::ordered_json> value(const QString &key) const;

    void set(const QString &key, bool value);
    void set(const QString &key, qint64 value);
    void set(const QString &key, int value);
    void set(const QString &key, double value);
    void set(const QString &key, const QString &value);
    void set(const QString &key, const char *value) = delete; // would pick the bool overload
    // Other whole-number types (long, qsizetype, unsigned...) are stored as integers.
    template <typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
    void set(const QString &key, Integer value)
    {
        set(key, qint64(value));
    }
    void set(const QString &key, const QStringList &value);
    void set(const QString &key, const QVariantMap &value);
    void set(const QString &key, const nlohmann::ordered_json &value);
    // Several keys in one write of the file; `changed` follows for each key whose value changed.
    void setValues(const QList<QPair<QString, nlohmann::ordered_json>> &values);
    void remove(const QString &key);

    // Reads the file again, dropping what is in memory (for tests and external edits).
    void reload();

    // From holdWrites() to the matching resumeWrites(), changes are read back from memory at once
    // and written to the file together at the end: a start waits for no disk before its first frame.
    void holdWrites();
    void resumeWrites();

signals:
    void changed(const QString &key);

private:
    const nlohmann::ordered_json *find(const QString &key) const; // call with m_mutex held
    void store(const QString &key, nlohmann::ordered_json value);
    void load();
    bool writeFile() const;
    void writeUnlessHeld(); // call with m_mutex held

    QString m_filePath;
    mutable QMutex m_mutex;
    nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
    int m_writeHolds = 0;
    bool m_unwritten = false;
};
