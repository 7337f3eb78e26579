// The call buffer handed to an export by the address of its pointer: a zero-filled block from
// VundGetMem, freed on every path, whose request is written with a checked write.
#pragma once

#include "core/f_GlobalDefine.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>

// A business export of the modules library: the application window's handle and the address of
// the caller's 5,120-byte buffer pointer holding the request; the reply is written back into the
// buffer (UTF-8, within ParamBufferSize bytes); on false the reply carries "ResultMsgStr".
using TBusinessExport = bool (*)(quintptr appHandle, char** buffer);

class CallBuffer
{
public:
    // An empty (false) buffer when the block cannot be had.
    explicit CallBuffer(size_t capacity);
    ~CallBuffer();
    CallBuffer(const CallBuffer&) = delete;
    CallBuffer& operator=(const CallBuffer&) = delete;

    explicit operator bool() const { return m_current != nullptr; }
    char* data() { return m_current; }
    // What an export taking char** receives; it may put a block of its own (from VundGetMem)
    // in place of ours, which is then read and freed as well.
    char** address() { return &m_current; }
    size_t size() const { return m_capacity; }

    // Writes the request. A request that does not fit leaves the buffer empty and answers false
    // with the reason in error: the call must not run on a cut request.
    [[nodiscard]] bool write(const QString& text, QString& error);
    // Writes a text known to fit (a short field); false when it does not.
    [[nodiscard]] bool write(const QString& text);
    QString read() const { return ReadBufferText(m_current, m_capacity); }

    // The reason given for a request of `bytes` UTF-8 bytes that does not fit.
    static QString tooLongText(qsizetype bytes, size_t capacity);

private:
    char* m_block = nullptr;
    char* m_current = nullptr;
    size_t m_capacity;
};
