/*
 * Owns the block lent to an export and whatever block the export puts in its place: m_block
 * remembers the first, m_current is the one read and written.
 */
#include "core/CallBuffer.h"

#include <cstring>

CallBuffer::CallBuffer(size_t capacity) : m_capacity(capacity)
{
    void* block = nullptr;
    if (VundGetMem(block, capacity))
        m_block = static_cast<char*>(block);
    m_current = m_block;
}

CallBuffer::~CallBuffer()
{
    // Comparing first keeps one block from being freed twice when the export left the pointer
    // alone.
    if (m_current != m_block)
        VundFreeMem(m_current);
    VundFreeMem(m_block);
}

bool CallBuffer::write(const QString& text, QString& error)
{
    if (!m_current) {
        error = QStringLiteral("调用缓冲区分配失败，内存不足");
        return false;
    }
    if (WriteBufferText(m_current, m_capacity, text))
        return true;
    // The cut text already stands in the buffer, so it is wiped.
    std::memset(m_current, 0, m_capacity);
    error = tooLongText(text.toUtf8().size(), m_capacity);
    return false;
}

bool CallBuffer::write(const QString& text)
{
    QString error;
    return write(text, error);
}

QString CallBuffer::tooLongText(qsizetype bytes, size_t capacity)
{
    // One byte is kept for the terminating zero: 5,120 bytes hold 5,119 of text.
    return QStringLiteral("请求参数长度 %1 字节，超出调用缓冲区容量 %2 字节，调用未执行")
        .arg(bytes)
        .arg(capacity - 1);
}
