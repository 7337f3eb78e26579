// The fonts of a start's first text, read on a thread of their own from main()'s first lines so
// that they load while the program loads its window system and settings.
#pragma once

#include <future>
#include <thread>

// The system's font configuration (its setup files and font caches) is read at once; once the
// application object exists, the toolkit's font database is built from it and the fonts that
// show Chinese text in the application font are found. Both are shared by all threads. Wait()
// before the first text is laid out, so that the two never do the same work, and before the
// application object goes.
class TFontsAhead
{
public:
    TFontsAhead();
    ~TFontsAhead();
    TFontsAhead(const TFontsAhead&) = delete;
    TFontsAhead& operator=(const TFontsAhead&) = delete;

    // The application object is made: the toolkit's part may begin.
    void ApplicationMade();
    void Wait();

private:
    void release(bool applicationMade);

    std::promise<bool> m_application;
    bool m_released = false;
    std::jthread m_reader;
};
