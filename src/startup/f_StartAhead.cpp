#include "startup/f_StartAhead.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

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

TFontsAhead::TFontsAhead()
    : m_reader([made = m_application.get_future().share()] {
          // A failed read is left to the toolkit, which tries again and reports it.
          (void)FcInit();
          if (!made.get())
              return;
          (void)QFontDatabase::families();
          // The fall-back fonts are found per script; the start's texts are Chinese.
          (void)QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("启动"));
      })
{
}

TFontsAhead::~TFontsAhead()
{
    Wait();
}

void TFontsAhead::ApplicationMade()
{
    release(true);
}

void TFontsAhead::Wait()
{
    release(false);
    m_reader.Wait();
}

void TFontsAhead::release(bool applicationMade)
{
    if (m_released)
        return;
    m_released = true;
    m_application.set_value(applicationMade);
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
