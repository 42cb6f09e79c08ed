/*
 * Wraps OpenSSL's hashing, random and AES-256-GCM functions in calls that take and return
 * QByteArray. The operations first pass through requireLibrary(), which loads libcrypto or throws,
 * and only then touch an OpenSSL function. aesGcmSeal() and aesGcmOpen() share one byte layout, so
 * a change to one must be matched in the other. releaseThreadState() stands apart: it looks the
 * library up itself and never causes it to be loaded.
 */
#include "platform/Crypto.h"

#include "platform/LazyLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

namespace {

// libcrypto is opened on the first use, not at the program's start, whose every symbol lookup it
// would slow down, with thousands of its own.
LazyLibrary &cryptoLibrary()
{
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive at once.
    static LazyLibrary library(TAVO_LIBCRYPTO_SONAME);
    return library;
}

// Turns a load failure into an exception. It has to run before the first OpenSSL call of an
// operation, even one as small as EVP_sha256().
void requireLibrary()
{
    if (const std::optional<std::string> error = cryptoLibrary().load())
        throw std::runtime_error("OpenSSL cannot be loaded: " + *error);
}

} // namespace

// Each entry gives the library, return type, name, parameters, and the parameter names again as
// call arguments. Types and order follow the declarations in the OpenSSL headers included above.
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_Digest,
                   (const void *data, size_t count, unsigned char *md, unsigned int *size, const EVP_MD *type, ENGINE *impl),
                   (data, count, md, size, type, impl))
TAVO_LAZY_FUNCTION(cryptoLibrary(), const EVP_MD *, EVP_sha256, (void), ())
TAVO_LAZY_FUNCTION(cryptoLibrary(), unsigned char *, HMAC,
                   (const EVP_MD *evp_md, const void *key, int key_len, const unsigned char *data, size_t data_len,
                    unsigned char *md, unsigned int *md_len),
                   (evp_md, key, key_len, data, data_len, md, md_len))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, RAND_bytes, (unsigned char *buf, int num), (buf, num))
TAVO_LAZY_FUNCTION(cryptoLibrary(), EVP_CIPHER_CTX *, EVP_CIPHER_CTX_new, (void), ())
TAVO_LAZY_FUNCTION(cryptoLibrary(), void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * c), (c))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * ctx, int type, int arg, void *ptr),
                   (ctx, type, arg, ptr))
TAVO_LAZY_FUNCTION(cryptoLibrary(), const EVP_CIPHER *, EVP_aes_256_gcm, (void), ())
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_EncryptInit_ex,
                   (EVP_CIPHER_CTX * ctx, const EVP_CIPHER *cipher, ENGINE *impl, const unsigned char *key,
                    const unsigned char *iv),
                   (ctx, cipher, impl, key, iv))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_EncryptUpdate,
                   (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl, const unsigned char *in, int inl),
                   (ctx, out, outl, in, inl))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl),
                   (ctx, out, outl))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_DecryptInit_ex,
                   (EVP_CIPHER_CTX * ctx, const EVP_CIPHER *cipher, ENGINE *impl, const unsigned char *key,
                    const unsigned char *iv),
                   (ctx, cipher, impl, key, iv))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_DecryptUpdate,
                   (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl, const unsigned char *in, int inl),
                   (ctx, out, outl, in, inl))
TAVO_LAZY_FUNCTION(cryptoLibrary(), int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char *outm, int *outl),
                   (ctx, outm, outl))
TAVO_LAZY_FUNCTION(cryptoLibrary(), void, OPENSSL_cleanse, (void *ptr, size_t len), (ptr, len))

namespace {

// Frees the cipher context on every way out, so the early returns and throws below need no
// clean-up of their own.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches a shared QByteArray, so writing through this pointer leaves other copies alone.
// The pointer holds only until the array is resized or detached again.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

void requireKey(const QByteArray &key)
{
    if (key.size() != Crypto::aesKeySize)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
}

} // namespace

QByteArray Crypto::sha256(const QByteArray &data)
{
    requireLibrary();
    // May start uninitialized: it is returned only after OpenSSL has reported success and a length
    // of exactly 32 bytes.
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(digest), &length, EVP_sha256(), nullptr) != 1
        || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

QByteArray Crypto::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    requireLibrary();
    QByteArray mac(32, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC() treats a null key pointer as "no key"; an empty key must still be a valid pointer.
    static const unsigned char emptyKey = 0;
    const unsigned char *keyBytes = key.isEmpty() ? &emptyKey : bytes(key);
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()), bytes(data), size_t(data.size()), bytes(mac), &length)
        || length != 32)
        throw std::runtime_error("HMAC-SHA256 failed");
    return mac;
}

QByteArray Crypto::randomBytes(int count)
{
    requireLibrary();
    // Checked before the count is used as an array size. A count of 0 gives an empty array without
    // asking the generator.
    if (count < 0)
        throw std::invalid_argument("negative random byte count");
    QByteArray result(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(result), count) != 1)
        throw std::runtime_error("the random number generator failed");
    return result;
}

// Fills one buffer from front to back: nonce, ciphertext, tag. A failure at any step throws, so a
// partly filled buffer never reaches the caller.
QByteArray Crypto::aesGcmSeal(const QByteArray &key32, const QByteArray &plaintext)
{
    requireLibrary();
    requireKey(key32);
    const QByteArray nonce = randomBytes(aesGcmNonceSize);

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw std::runtime_error("AES-GCM: out of memory");

    // GCM ciphertext is as long as its plaintext, so the final size is known up front: 5 bytes of
    // plaintext give 12 + 5 + 16 = 33, with the ciphertext at offset 12 and the tag at 17.
    QByteArray combined(aesGcmNonceSize + plaintext.size() + aesGcmTagSize, Qt::Uninitialized);
    memcpy(combined.data(), nonce.constData(), aesGcmNonceSize);
    unsigned char *out = bytes(combined) + aesGcmNonceSize;

    int length = 0;
    int total = 0;
    // Set up in two steps, because the cipher must be chosen before its nonce length can be set,
    // and the length must be set before the nonce is read.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGcmNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key32), bytes(nonce)) != 1)
        throw std::runtime_error("AES-GCM: could not start encryption");
    // Empty plaintext goes straight to the final call; the result is then 28 bytes, nonce and tag
    // alone.
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(context.get(), out, &length, bytes(plaintext), int(plaintext.size())) != 1)
            throw std::runtime_error("AES-GCM: encryption failed");
        total = length;
    }
    if (EVP_EncryptFinal_ex(context.get(), out + total, &length) != 1)
        throw std::runtime_error("AES-GCM: encryption failed");
    total += length;
    // The tag exists only once EVP_EncryptFinal_ex() has finished, so it cannot be read any
    // earlier.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, aesGcmTagSize, out + total) != 1)
        throw std::runtime_error("AES-GCM: could not read the tag");
    return combined;
}

// Reverses aesGcmSeal(). Bad input and failed OpenSSL steps give std::nullopt, but a library that
// cannot be loaded still throws.
std::optional<QByteArray> Crypto::aesGcmOpen(const QByteArray &key32, const QByteArray &combined)
{
    requireLibrary();
    // A key of the wrong size is an ordinary failure here, where aesGcmSeal() throws. Exactly 28
    // bytes is long enough: that is a sealed empty plaintext. The check also keeps cipherSize
    // below from going negative.
    if (key32.size() != aesKeySize || combined.size() < aesGcmNonceSize + aesGcmTagSize)
        return std::nullopt;

    const int cipherSize = int(combined.size()) - aesGcmNonceSize - aesGcmTagSize;
    const unsigned char *nonce = bytes(combined);
    const unsigned char *ciphertext = nonce + aesGcmNonceSize;
    // A copy, since EVP_CIPHER_CTX_ctrl() takes a non-const pointer and the input is const.
    QByteArray tag = combined.right(aesGcmTagSize);

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;

    QByteArray plaintext(cipherSize, Qt::Uninitialized);
    int length = 0;
    int total = 0;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGcmNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key32), nonce) != 1)
        return std::nullopt;
    if (cipherSize > 0) {
        if (EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, ciphertext, cipherSize) != 1)
            return std::nullopt;
        total = length;
    }
    // The expected tag has to be in place before the final call, which compares it with the
    // computed one.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, aesGcmTagSize, tag.data()) != 1)
        return std::nullopt;
    // EVP_DecryptUpdate() has already written plaintext by now, though nothing has vouched for it;
    // this call is the one that checks the tag.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + total, &length) != 1) {
        // Never hand out unauthenticated plaintext.
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        return std::nullopt;
    }
    total += length;
    plaintext.truncate(total);
    return plaintext;
}

void Crypto::releaseThreadState()
{
    // Only where some part of the program loaded libcrypto (this wrapper, or a client library's TLS).
    void *loaded = dlopen(TAVO_LIBCRYPTO_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only for a library already in the process, so null means there is
    // no state to free.
    if (!loaded)
        return;
    // Looked up by name in that handle; if the symbol is not found, the step is skipped.
    if (const auto stop = reinterpret_cast<decltype(&OPENSSL_thread_stop)>(dlsym(loaded, "OPENSSL_thread_stop")))
        stop();
    // A successful dlopen() adds a reference even with RTLD_NOLOAD; this gives it back.
    dlclose(loaded);
}
