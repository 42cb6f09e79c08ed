/*
 * Pins hashing, HMAC, random bytes and AES-GCM to known answers, then checks how they behave on
 * fresh keys and bad input. A sealed message is one byte array of nonce, ciphertext and tag in
 * that order, and the tests cut, alter and rebuild it on that layout. The last test looks at the
 * process itself, to see when the OpenSSL library gets loaded.
 */
#include "platform/Crypto.h"

#include "support/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(Crypto, Sha256KnownVectors)
{
    EXPECT_EQ(Crypto::sha256({}).toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Crypto, HmacSha256KnownVectors)
{
    // The key and data are raw bytes, while mac is lower-case hex, the form toHex() gives.
    struct Case {
        QByteArray key;
        QByteArray data;
        const char *mac;
    };
    const Case cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than the block size is hashed first.
        {QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {{}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Crypto::hmacSha256(c.key, c.data).toHex().toStdString(), c.mac) << c.data.constData();
}

TEST(Crypto, RandomBytesAreFreshAndSized)
{
    EXPECT_TRUE(Crypto::randomBytes(0).isEmpty());
    // A set keeps a repeated value once, so 16 entries after 16 draws mean that no two draws were
    // equal.
    QSet<QByteArray> seen;
    for (int i = 0; i < 16; ++i) {
        const QByteArray bytes = Crypto::randomBytes(32);
        ASSERT_EQ(bytes.size(), 32);
        seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), 16);
    EXPECT_THROW(Crypto::randomBytes(-1), std::invalid_argument);
}

TEST(Crypto, AesGcmOpensKnownVector)
{
    // AES-256-GCM reference vector (96-bit nonce, no associated data).
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray plaintext = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const QByteArray ciphertext = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    const QByteArray tag = hex("b094dac5d93471bdec1a502270e3cc6c");
    // The parts are joined in the sealed layout: 12 bytes of nonce, 64 of ciphertext and 16 of
    // tag, 92 in all.
    const auto opened = Crypto::aesGcmOpen(key, nonce + ciphertext + tag);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->toHex(), plaintext.toHex());
}

TEST(Crypto, AesGcmRoundTripUsesFreshNonces)
{
    const QByteArray key = Crypto::randomBytes(32);
    for (const QByteArray &plaintext : {QByteArray(), QByteArray("x"), QByteArray("SELECT * FROM users;"),
                                        QByteArray(100000, 'q')}) {
        const QByteArray sealed = Crypto::aesGcmSeal(key, plaintext);
        // GCM does not pad, so the ciphertext is as long as the text: the empty text seals to 12 +
        // 0 + 16 = 28 bytes and "x" to 29.
        ASSERT_EQ(sealed.size(), plaintext.size() + Crypto::aesGcmNonceSize + Crypto::aesGcmTagSize);
        const auto opened = Crypto::aesGcmOpen(key, sealed);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, plaintext);
    }
    const QByteArray first = Crypto::aesGcmSeal(key, "same text");
    const QByteArray second = Crypto::aesGcmSeal(key, "same text");
    // The nonce leads the sealed bytes. GCM loses its protection when a nonce is used twice with
    // one key, so sealing the same text again must draw a new one.
    EXPECT_NE(first.left(Crypto::aesGcmNonceSize), second.left(Crypto::aesGcmNonceSize));
    EXPECT_NE(first, second);
}

TEST(Crypto, AesGcmRefusesTamperingWrongKeysAndShortInput)
{
    const QByteArray key = Crypto::randomBytes(32);
    const QByteArray sealed = Crypto::aesGcmSeal(key, "the history entry");

    // Flipping one bit anywhere (nonce, ciphertext or tag) must be detected.
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray changed = sealed;
        // The text has 17 bytes, so this goes through all 45 sealed bytes, one changed bit at a
        // time.
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_FALSE(Crypto::aesGcmOpen(key, changed).has_value()) << "byte " << i;
    }
    EXPECT_FALSE(Crypto::aesGcmOpen(key, sealed.left(sealed.size() - 1)).has_value());
    EXPECT_FALSE(Crypto::aesGcmOpen(key, sealed + 'x').has_value());
    EXPECT_FALSE(Crypto::aesGcmOpen(Crypto::randomBytes(32), sealed).has_value());
    // With 27 bytes there is no room for a nonce and a tag, not even around an empty text.
    EXPECT_FALSE(Crypto::aesGcmOpen(key, sealed.left(Crypto::aesGcmNonceSize + Crypto::aesGcmTagSize - 1)).has_value());
    // Sixteen bytes would be a valid AES-128 key, but it is refused here. Opening reports a bad
    // key as no value, whereas sealing throws.
    EXPECT_FALSE(Crypto::aesGcmOpen(key.left(16), sealed).has_value());
    EXPECT_THROW(Crypto::aesGcmSeal(key.left(31), "x"), std::invalid_argument);
}

TEST(Crypto, OpenSSLIsLoadedOnFirstUseOnly)
{
    // A library stays mapped once loaded, so the checks below mean something only if nothing in
    // this process has used it yet.
    if (isMapped("libcrypto.so"))
        GTEST_SKIP() << "an earlier test of this process loaded libcrypto";
    Crypto::releaseThreadState();
    EXPECT_FALSE(isMapped("libcrypto.so")) << "a thread's end has nothing to release without it";
    // This first hash is what brings the library in. The release at the end then runs with it
    // loaded.
    EXPECT_EQ(Crypto::sha256(QByteArray()).size(), 32);
    EXPECT_TRUE(isMapped("libcrypto.so"));
    Crypto::releaseThreadState();
}
