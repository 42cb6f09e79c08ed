// The user-defaults file opened on damaged or hostile content: every reader copes, a write keeps
// every setting that was readable, and an unreadable file is kept aside byte for byte.
#include "FuzzSupport.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.json"));
    const QByteArray content = fuzzBytes(data, size);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) && file.write(content) == content.size(),
                   path);
    }
    const Json original = Json::parse(content.constBegin(), content.constEnd(), nullptr, false);
    const bool readable = original.is_object();

    {
        UserDefaults defaults(path);
        if (readable) {
            for (auto it = original.cbegin(); it != original.cend(); ++it) {
                const QString key = QString::fromStdString(it.key());
                FUZZ_CHECK(defaults.contains(key), key);
                (void)defaults.boolValue(key);
                (void)defaults.integerValue(key);
                (void)defaults.doubleValue(key);
                (void)defaults.stringValue(key);
                (void)defaults.stringList(key);
                (void)defaults.map(key);
            }
        }
        defaults.set(QStringLiteral("tavo.fuzz.written"), qint64(7));
    }

    UserDefaults reread(path);
    FUZZ_CHECK(reread.integerValue(QStringLiteral("tavo.fuzz.written")) == 7, QString::fromUtf8(content));
    if (readable) {
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (it.key() == "tavo.fuzz.written")
                continue;
            const std::optional<Json> kept = reread.value(QString::fromStdString(it.key()));
            FUZZ_CHECK(kept && kept->dump() == it.value().dump(), QString::fromStdString(it.key()));
        }
    }
    // One plain listing serves the check and the clean-up: QDir's, with or without a name filter,
    // took a tenth of each run.
    QStringList files;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        files.append(QString::fromStdString(entry.path().filename().string()));
    if (!readable) {
        QStringList aside;
        for (const QString &name : files)
            if (name.startsWith(QLatin1String("settings.json.unreadable-")))
                aside.append(name);
        FUZZ_CHECK(aside.size() == 1 && readAll(folder.filePath(aside.first())) == content, QString::fromUtf8(content));
    }
    for (const QString &name : files)
        QFile::remove(folder.filePath(name));
    return 0;
}
