// The 10,240-byte shared block through which running portals publish their window handles and
// logged-in user to each other: one parameter-string section per installation folder and frame
// code. Writers and readers of the block are serialised by a named mutex: a writer that does
// not get it writes nothing. The text always keeps its terminating zero byte, and the block
// never holds a password.
#pragma once

#include "platform/WinTypes.h"

#include <QString>
#include <functional>
#include <memory>

class NamedMutex;
class TShareMemStream;

inline constexpr char KVShareMemoryName[] = "KVMAP-65579834-B9F8-4213-B932-6994069406F7";
inline constexpr qint64 KVShareMemorySize = 10240;

class TKVShareMemory
{
public:
    // Opens (or creates) the block; it exists while any process holds it open. A writer waits
    // up to lockTimeoutMs for the other processes' writers.
    explicit TKVShareMemory(int lockTimeoutMs = 10000);
    ~TKVShareMemory();
    TKVShareMemory(const TKVShareMemory&) = delete;
    TKVShareMemory& operator=(const TKVShareMemory&) = delete;

    // Why the block could not be had (for instance another account's object under its name);
    // empty when it is open.
    QString Problem() const;

    // <program folder>_<frame code>.
    static QString SectionName(const QString& frameCode);

    QString ReadMySection();
    // The section of the other frame code of this installation: "A01" reads "A02", every other
    // frame code reads "A01".
    QString ReadAutoLoginSection();
    // The writers answer false, and log, when the lock was not free in time; they throw
    // EShareMemRangeError when the text with its terminator would not fit the block.
    // Replaces the own section by "User", "nsrsbh", "Framecode" and "MainAppHandle_<code>".
    [[nodiscard]] bool WriteUserInfo();
    [[nodiscard]] bool WriteMainAppHandle();
    [[nodiscard]] bool WriteMainFormHandle(HWND window);
    [[nodiscard]] bool ClearMySection();

    // The whole text of the block.
    QString ReadAll();

private:
    QString readSection(const QString& section);
    // Reads the text, replaces one section and writes the whole text back, under the lock.
    // Throws EShareMemRangeError when the text and its terminator do not fit.
    bool updateSection(const QString& section,
                       const std::function<QString(const QString&)>& change);
    QString readUnlocked();

    std::unique_ptr<TShareMemStream> m_stream;
    std::unique_ptr<NamedMutex> m_lock;
    int m_lockTimeoutMs;
};

TKVShareMemory* GetKVShareMemory();
void FreeKVShareMemory();

// A decimal window handle of a section value; 0 when missing or not a number.
HWND SectionHandle(const QString& sectionValue, const QString& key);
