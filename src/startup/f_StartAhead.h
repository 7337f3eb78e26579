// Work that a start needs only later, begun on threads of their own from main()'s first lines so
// that it runs while the program loads its window system and settings.
#pragma once

#include <functional>
#include <future>
#include <thread>

class TStartAhead
{
public:
    explicit TStartAhead(std::function<void()> work);
    // Waits for the work.
    ~TStartAhead();
    TStartAhead(const TStartAhead&) = delete;
    TStartAhead& operator=(const TStartAhead&) = delete;

    void Wait();

private:
    std::thread m_worker;
};

// The fonts of the first text: the system's font configuration (its setup files and font
// caches) is read at once; once the application object exists, the toolkit's font database is
// built from it and the fonts that show Chinese text in the application font are found. Both
// are shared by all threads. Wait() before the first text is laid out, so that the two never do
// the same work, and before the application object goes.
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
    TStartAhead m_reader;
};

// Initialises OpenSSL (its configuration and engines) and fills its table of ciphers, which the
// first decryption of the configuration files would otherwise do. OpenSSL lets the first users
// wait for a running initialisation, so nothing needs to wait for this.
void ReadyCrypto();
