#include "platform/LazyLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

std::optional<std::string> LazyLibrary::load()
{
    std::call_once(m_once, [this] {
        // Local: the library's names stay out of the program's own, which holds the forwarders.
        m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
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
        qFatal("%s could not be loaded: %s", m_fileName, failure->c_str());
    void *address = dlsym(m_handle, name);
    if (!address)
        qFatal("%s has no function %s", m_fileName, name);
    return address;
}
