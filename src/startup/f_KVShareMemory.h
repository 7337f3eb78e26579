// The 10,240-byte shared block through which running portals publish their window handles and
// logged-in user to each other: one parameter-string section per installation folder and frame
// code. Writers and readers of the block are serialised by a named mutex; the block never
// holds a password.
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
    // Opens (or creates) the block; it exists while any process holds it open.
    TKVShareMemory();
    ~TKVShareMemory();
    TKVShareMemory(const TKVShareMemory&) = delete;
    TKVShareMemory& operator=(const TKVShareMemory&) = delete;

    // <program folder>_<frame code>.
    static QString SectionName(const QString& frameCode);

    QString ReadMySection();
    // The section of the other frame code of this installation: "A01" reads "A02", every other
    // frame code reads "A01".
    QString ReadAutoLoginSection();
    // Replaces the own section by "User", "nsrsbh", "Framecode" and "MainAppHandle_<code>".
    void WriteUserInfo();
    void WriteMainAppHandle();
    void WriteMainFormHandle(HWND window);
    void ClearMySection();

    // The whole text of the block.
    QString ReadAll();

private:
    QString readSection(const QString& section);
    // Reads the text, replaces one section and writes the whole text back, under the lock.
    // Throws EShareMemRangeError when the text does not fit.
    void updateSection(const QString& section,
                       const std::function<QString(const QString&)>& change);
    QString readUnlocked();

    std::unique_ptr<TShareMemStream> m_stream;
    std::unique_ptr<NamedMutex> m_lock;
};

TKVShareMemory* GetKVShareMemory();
void FreeKVShareMemory();

// A decimal window handle of a section value; 0 when missing or not a number.
HWND SectionHandle(const QString& sectionValue, const QString& key);
