// The fonts of a start's first text, read on a thread of their own from main()'s first lines so
// that they load while the program loads its window system and settings.
#pragma once

#include <future>
#include <thread>

// The system's font configuration (its setup files and font caches) is read at once; once the
// application object exists, the toolkit's font database is built from it and the fall-back
// fonts of Chinese text in the application font are found. These are shared by all threads. The
// fonts that show a text are not (the toolkit loads them per thread), so none is measured here:
// the start would only wait for fonts it loads again. WaitUntilRead() before the first text is
// laid out, so that the two never do the same work; Wait() before the application object goes.
class TFontsAhead
{
public:
    TFontsAhead();
    ~TFontsAhead();
    TFontsAhead(const TFontsAhead&) = delete;
    TFontsAhead& operator=(const TFontsAhead&) = delete;

    // The application object is made: the toolkit's part may begin.
    void ApplicationMade();
    // Returns once the reading is done; the thread may still be ending (it frees what the
    // toolkit kept for it alone beside the start).
    void WaitUntilRead();
    // Returns once the thread has ended.
    void Wait();

private:
    void release(bool applicationMade);

    std::promise<bool> m_application;
    bool m_released = false;
    std::promise<void> m_read;
    std::future<void> m_readDone = m_read.get_future();
    std::jthread m_reader;
};
