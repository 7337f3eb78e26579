#include "startup/f_StartAhead.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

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
