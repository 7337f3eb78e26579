// Work that a start needs only later, begun on a thread of its own from main()'s first lines so
// that it runs while the program loads its window system and settings.
#pragma once

#include <functional>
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

// Reads the system's font configuration (its setup files and font caches), which the first text
// laid out needs. Wait for it before the first window lays out its text, so that the two never
// both read it.
void ReadFontConfig();
// Initialises OpenSSL (its configuration and engines) and fills its table of ciphers, which the
// first decryption of the configuration files would otherwise do. OpenSSL lets the first users
// wait for a running initialisation, so nothing needs to wait for this.
void ReadyCrypto();
