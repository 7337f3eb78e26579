#include "startup/f_StartAhead.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace {

void readFonts(const std::shared_future<bool>& applicationMade)
{
    // A failed read is left to the toolkit, which tries again and reports it.
    (void)FcInit();
    if (!applicationMade.get())
        return;
    (void)QFontDatabase::families();
    // Asking whether a Chinese character is in the application's font loads that font, and its
    // fall-back fonts when it lacks the character, without laying a text out.
    (void)QFontMetrics(QGuiApplication::font()).inFont(QChar(u'启'));
}

} // namespace

TFontsAhead::TFontsAhead()
    : m_reader([this, made = m_application.get_future().share()] {
          readFonts(made);
          m_read.set_value();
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

void TFontsAhead::WaitUntilRead()
{
    release(false);
    m_readDone.wait();
}

void TFontsAhead::Wait()
{
    release(false);
    if (m_reader.joinable())
        m_reader.join();
}

void TFontsAhead::release(bool applicationMade)
{
    if (m_released)
        return;
    m_released = true;
    m_application.set_value(applicationMade);
}
