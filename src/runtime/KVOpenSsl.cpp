/*
 * Controls OpenSSL's exit cleanup and does its costly first-use work ahead of time. Both functions
 * act only through OpenSSL's process-wide state, so the exit choice has to be made before the
 * set-up runs.
 */
#include "runtime/KVOpenSsl.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace KVRuntime {

void LeaveOpenSslStateToProcessEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

void SetUpOpenSslAhead()
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS |
                            OPENSSL_INIT_LOAD_CONFIG,
                        nullptr);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    unsigned char key[32] = {};
    // Room for the larger output: decrypting 32 bytes may need one extra 16-byte block, 48 in all;
    // the key derivation writes 32. The results are discarded.
    unsigned char block[64];
    int length = 0;
    if (context) {
        // A cipher's legacy handle looks for engines and fetches its implementation once.
        (void)EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, 1);
        (void)EVP_CipherInit_ex(context.get(), EVP_get_cipherbyname("aes-256-cbc"), nullptr, key,
                                key, 0);
        (void)EVP_CipherUpdate(context.get(), block, &length, key, sizeof key);
    }
    (void)PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(key), sizeof key, key, 16, 2,
                                 sizeof key, block);
}

} // namespace KVRuntime
