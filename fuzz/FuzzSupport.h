#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class KeychainHelper;

// What every fuzz target shares: the input as text, and a failed check that libFuzzer records
// as a crash with its input.

// The input read as UTF-8 (bad sequences become U+FFFD, as QString::fromUtf8 reads any text).
QString fuzzText(const std::uint8_t *data, std::size_t size);
QByteArray fuzzBytes(const std::uint8_t *data, std::size_t size);

// Prints what went wrong and aborts, so the input is kept as a crash.
[[noreturn]] void fuzzCheckFailed(const char *condition, const char *file, int line, const QString &detail);

#define FUZZ_CHECK(condition, detail)                                                                  \
    do {                                                                                               \
        if (!(condition))                                                                              \
            fuzzCheckFailed(#condition, __FILE__, __LINE__, (detail));                                 \
    } while (false)

// Secrets go to memory, never to the desktop's Secret Service.
const KeychainHelper &memoryKeychain();

// libmongoc set up once with its log switched off.
void initializeMongoClientLibrary();
