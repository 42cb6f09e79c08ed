#include "FuzzSupport.h"

#include "platform/KeychainHelper.h"

#include <QtGlobal>

#include <mongoc/mongoc.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own warnings about odd input would flood the fuzzer's output and slow it down.
void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qUtf8Printable(message));
        std::fflush(stderr);
        __builtin_trap();
    }
}

const bool messagesDropped = [] {
    qInstallMessageHandler(dropMessage);
    return true;
}();

} // namespace

QString fuzzText(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

QByteArray fuzzBytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

void fuzzCheckFailed(const char *condition, const char *file, int line, const QString &detail)
{
    (void)messagesDropped;
    std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, qUtf8Printable(detail));
    std::fflush(stderr);
    // Not abort(): SpiderMonkey, linked into the services, replaces it with a null write.
    __builtin_trap();
}

const KeychainHelper &memoryKeychain()
{
    static const KeychainHelper keychain(std::make_shared<InMemoryKeychainBackend>());
    return keychain;
}

void initializeMongoClientLibrary()
{
    static const bool initialized = [] {
        mongoc_init();
        mongoc_log_set_handler(nullptr, nullptr);
        return true;
    }();
    (void)initialized;
}
