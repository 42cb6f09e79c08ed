
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

static void initTavoResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

// Every test program run gets its own home (before anything reads a standard path): settings, store and sockets never touch the user's.
struct PrivateHome {
    PrivateHome()
    {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = "/tmp";
        char pattern[512];
        std::snprintf(pattern, sizeof pattern, "%s/tavo-gui-tests-XXXXXX", base.constData());
        const char *dir = mkdtemp(pattern);
        if (!dir)
            std::abort();
        const QByteArray root(dir);
        for (const char *sub : {"config", "data", "runtime", "cache"})
            QDir().mkpath(QString::fromUtf8(root + "/" + sub));
        QFile::setPermissions(QString::fromUtf8(root + "/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        path = QString::fromUtf8(root);
    }
    QString path;
};

class GuiTestEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Made here, not at load time, so listing the tests leaves nothing behind.
        home = std::make_unique<PrivateHome>();
        initTavoResources();
    }
    void TearDown() override { QDir(home->path).removeRecursively(); }
    std::unique_ptr<PrivateHome> home;
};
const auto *environment = testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

} // namespace
