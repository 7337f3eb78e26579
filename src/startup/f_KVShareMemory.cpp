/*
 * Exchanges operator, company and window details between portal processes through one named block
 * of shared text. The text holds sections keyed by installation root and frame code, and a section
 * is again a list of keys and values. Writers go through updateSection, which holds a named mutex
 * from reading to writing back, so the sections of other frames are carried over intact. Readers
 * fetch the whole text and cut out one section.
 */
#include "startup/f_KVShareMemory.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_ShareMemoryStream.h"

#include <functional>

namespace {

std::unique_ptr<TKVShareMemory> g_shareMemory;

QString ownFrameCode()
{
    return KVRuntime::gsFrameAppCode();
}

} // namespace

// Gives 0 when the key is missing or its value is not a decimal number.
HWND SectionHandle(const QString& sectionValue, const QString& key)
{
    bool ok = false;
    const quint64 value = ReadParamValue(sectionValue, key).trimmed().toULongLong(&ok);
    return ok ? HWND(value) : 0;
}

TKVShareMemory::TKVShareMemory(int lockTimeoutMs)
    : m_stream(std::make_unique<TShareMemStream>(KVShareMemoryName, TShareMemStream::MapWrite,
                                                 KVShareMemorySize)),
      m_lock(std::make_unique<NamedMutex>(
          QString::fromLatin1(KVShareMemoryName) + QStringLiteral("_WRITE"), false)),
      m_lockTimeoutMs(lockTimeoutMs)
{
}

TKVShareMemory::~TKVShareMemory() = default;

QString TKVShareMemory::Problem() const
{
    return m_stream->Problem();
}

QString TKVShareMemory::SectionName(const QString& frameCode)
{
    // For the root "/opt/portal/" and the frame "A01" the name is "/opt/portal/_A01", so two
    // installations do not share a section.
    return KVPaths::installRoot() + u'_' + frameCode;
}

// Takes no lock itself, so that updateSection can call it while already holding the mutex.
QString TKVShareMemory::readUnlocked()
{
    QString text;
    m_stream->ReadAll(text);
    return text;
}

QString TKVShareMemory::ReadAll()
{
    NamedMutexLocker lock(*m_lock, m_lockTimeoutMs);
    return readUnlocked();
}

QString TKVShareMemory::readSection(const QString& section)
{
    return ReadParamValue(ReadAll(), section);
}

bool TKVShareMemory::updateSection(const QString& section,
                                   const std::function<QString(const QString&)>& change)
{
    NamedMutexLocker lock(*m_lock, m_lockTimeoutMs);
    if (!lock.isLocked()) {
        // Without the lock another writer may be half-way: writing now could lose its section.
        KVRuntime::WriteDebugLog(
            QStringLiteral("TKVShareMemory: section %1 not written, the block stayed locked")
                .arg(section));
        return false;
    }
    const QString text = readUnlocked();
    // change sees only the present text of its own section, and its result replaces that section
    // within the full text.
    const QString updated = WriteParamValue(text, section, change(ReadParamValue(text, section)));
    // Readers find the end of the text at its zero byte, which must fit as well.
    if (updated.toUtf8().size() >= m_stream->Capacity())
        throw EShareMemRangeError();
    // The size is counted in UTF-8 bytes: with a capacity of 100, a text of 99 bytes gets here and
    // one of 100 throws before anything is written. Reading has used the stream, so it is set back
    // to the start first.
    m_stream->Seek(0, TShareMemStream::FromBeginning);
    m_stream->WriteText(updated);
    return true;
}

QString TKVShareMemory::ReadMySection()
{
    return readSection(SectionName(ownFrameCode()));
}

QString TKVShareMemory::ReadAutoLoginSection()
{
    // A01 reads the section of A02; any other frame reads that of A01.
    const QString other = ownFrameCode() == u"A01" ? QStringLiteral("A02") : QStringLiteral("A01");
    return readSection(SectionName(other));
}

bool TKVShareMemory::WriteUserInfo()
{
    const QString code = ownFrameCode();
    QString value;
    value =
        WriteParamValue(value, QStringLiteral("User"),
                        KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM")));
    // The operator's password stays out of a block every process of the user can read.
    value =
        WriteParamValue(value, QStringLiteral("nsrsbh"),
                        KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")));
    value = WriteParamValue(value, QStringLiteral("Framecode"), code);
    value = WriteParamValue(value, QStringLiteral("MainAppHandle_") + code,
                            QString::number(KVRuntime::GetAppHandle()));
    // The current section is ignored and replaced as a whole, so a MainFormHandle_ entry written
    // earlier is lost. WriteMainFormHandle has to come after this call for the window to stay
    // known.
    return updateSection(SectionName(code), [&](const QString&) { return value; });
}

bool TKVShareMemory::WriteMainAppHandle()
{
    const QString code = ownFrameCode();
    // Changes a single key and keeps the rest of the section, such as User and nsrsbh.
    return updateSection(SectionName(code), [&](const QString& current) {
        return WriteParamValue(current, QStringLiteral("MainAppHandle_") + code,
                               QString::number(KVRuntime::GetAppHandle()));
    });
}

bool TKVShareMemory::WriteMainFormHandle(HWND window)
{
    const QString code = ownFrameCode();
    return updateSection(SectionName(code), [&](const QString& current) {
        // The frame code is part of the key: frame A01 stores its window as MainFormHandle_A01, a
        // decimal text that SectionHandle can turn back into a handle.
        return WriteParamValue(current, QStringLiteral("MainFormHandle_") + code,
                               QString::number(window));
    });
}

bool TKVShareMemory::ClearMySection()
{
    // Empties the section under the same lock as the other writers, leaving those of other frames
    // in place.
    return updateSection(SectionName(ownFrameCode()), [](const QString&) { return QString(); });
}

TKVShareMemory* GetKVShareMemory()
{
    if (!g_shareMemory)
        g_shareMemory = std::make_unique<TKVShareMemory>();
    return g_shareMemory.get();
}

void FreeKVShareMemory()
{
    // Pointers handed out earlier become invalid here; a later GetKVShareMemory creates a new
    // object.
    g_shareMemory.reset();
}
