#include "platform/LazyLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

#include <filesystem>

std::optional<std::string> LazyLibrary::load()
{
    std::call_once(m_once, [this] {
        // Local: the library's names stay out of the program's own, which holds the forwarders.
        m_handle = dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            m_error = dlerror();
    });
    if (m_handle)
        return std::nullopt;
    return m_error;
}

void *LazyLibrary::function(const char *name)
{
    if (const std::optional<std::string> failure = load())
        qFatal("%s could not be loaded: %s", m_fileName.c_str(), failure->c_str());
    void *address = dlsym(m_handle, name);
    if (!address)
        qFatal("%s has no function %s", m_fileName.c_str(), name);
    return address;
}

std::string LazyLibrary::ownLibraryPath(const char *fileName)
{
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure)
        return fileName; // the loader's own search then, and its message when that fails
    return (program.parent_path().parent_path() / "lib" / "tavo" / fileName).string();
}
