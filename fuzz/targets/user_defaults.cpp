// The user-defaults file opened on damaged or hostile content: every reader copes, a write keeps
// every setting that was readable, and an unreadable file is kept aside byte for byte.
//
// The target's own reading and writing of the file goes straight to the system: Qt's file classes
// asked for the file's state several times over, which cost more than the settings' own work.
#include "FuzzSupport.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

struct Fixture {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("settings.json"));
    std::string nativeFolder = QFile::encodeName(folder.path()).toStdString();
    std::string nativePath = QFile::encodeName(path).toStdString();
};

const Fixture &fixture()
{
    static const Fixture instance;
    return instance;
}

void writeWhole(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(descriptor >= 0, QString::fromStdString(path));
    const bool written = ::write(descriptor, data, size) == ssize_t(size);
    ::close(descriptor);
    FUZZ_CHECK(written, QString::fromStdString(path));
}

std::string readWhole(const std::string &path)
{
    std::string content;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return content;
    char buffer[65536];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        content.append(buffer, size_t(got));
    ::close(descriptor);
    return content;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    (void)fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Fixture &f = fixture();
    writeWhole(f.nativePath, data, size);
    const Json original = Json::parse(data, data + size, nullptr, false);
    const QString content = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (!original.is_object()) {
        // Read as no settings, the file kept aside as it was. Nothing was readable, so a write here
        // would do what the write after an empty object does, which the readable inputs cover; left
        // out, these inputs skip the file system's costliest calls.
        {
            const UserDefaults defaults(f.path);
            FUZZ_CHECK(!defaults.contains(QStringLiteral("tavo.fuzz.written")), content);
        }
        // One plain listing serves the check and the clean-up.
        std::vector<std::string> aside;
        for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(f.nativeFolder)) {
            if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0)
                aside.push_back(entry.path().string());
            else if (entry.path() != f.nativePath)
                ::unlink(entry.path().c_str());
        }
        FUZZ_CHECK(aside.size() == 1 && readWhole(aside.front()) == std::string(reinterpret_cast<const char *>(data), size),
                   content);
        for (const std::string &file : aside)
            ::unlink(file.c_str());
        return 0;
    }

    {
        UserDefaults defaults(f.path);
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
        defaults.set(QStringLiteral("tavo.fuzz.written"), qint64(7));
    }

    // The file the write left, as the next start reads it. The settings file stays for the next
    // input to overwrite: making a new file each time cost more than writing it. Only an unreadable
    // file leaves another beside it, so a readable one needs no listing.
    const Json written = Json::parse(readWhole(f.nativePath), nullptr, false);
    FUZZ_CHECK(written.is_object() && written.value("tavo.fuzz.written", Json()) == 7, content);
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        if (it.key() == "tavo.fuzz.written")
            continue;
        const auto kept = written.find(it.key());
        FUZZ_CHECK(kept != written.end() && kept->dump() == it.value().dump(), QString::fromStdString(it.key()));
    }
    return 0;
}
