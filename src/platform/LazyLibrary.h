#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

// A shared library opened the first time one of its functions is needed, so that a run that never
// uses it pays nothing for loading it, nor for what its loading starts. The program is linked
// against forwarding functions of the same names (see TAVO_LAZY_FUNCTION).
class LazyLibrary {
public:
    explicit LazyLibrary(std::string fileName) : m_fileName(std::move(fileName)) { }
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Opens the library once; the loader's message when it cannot be opened.
    std::optional<std::string> load();
    // The address of a function of the library. A missing library or function stops the program:
    // a call through it cannot go on, and callers check load() before they start.
    void *function(const char *name);

    // Where a library of the program's own lies: in lib/tavo beside the folder of the running
    // program, which holds for an installed program (/usr/bin, /usr/lib/tavo) and for every program
    // of a build folder (one folder down from its lib/tavo).
    static std::string ownLibraryPath(const char *fileName);

private:
    std::string m_fileName;
    std::once_flag m_once;
    void *m_handle = nullptr;
    std::string m_error;
};

// Defines the C function name (as declared in the library's header) to call the library's own on
// first use: TAVO_LAZY_FUNCTION(library(), int, f, (int a, char *b), (a, b)).
#define TAVO_LAZY_FUNCTION(library, result, name, parameters, arguments)                                       \
    extern "C" result name parameters                                                                           \
    {                                                                                                           \
        static const auto forward = reinterpret_cast<decltype(&name)>((library).function(#name));              \
        return forward arguments;                                                                               \
    }
