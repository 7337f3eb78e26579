#include "startup/f_StartAhead.h"

#include <fontconfig/fontconfig.h>
#include <openssl/evp.h>

#include <memory>

TStartAhead::TStartAhead(std::function<void()> work) : m_worker(std::move(work)) {}

TStartAhead::~TStartAhead()
{
    Wait();
}

void TStartAhead::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void ReadFontConfig()
{
    // A failed read is left to the toolkit, which tries again and reports it.
    (void)FcInit();
}

void ReadyCrypto()
{
    // The way the configuration files' cipher is first set up: the cipher's legacy handle looks
    // for engines (which loads OpenSSL's configuration) and fetches its implementation.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const unsigned char key[16] = {};
    if (context)
        (void)EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, 1);
}
