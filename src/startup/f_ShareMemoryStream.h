// A stream over a named shared-memory region holding one zero-terminated text that several
// processes of the same user read and write: a file (mode 0600) in the user's private runtime
// folder, mapped shared, so no other account can create or hold it.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Raised by a write that would pass the end of the region.
class EShareMemRangeError : public std::runtime_error
{
public:
    EShareMemRangeError() : std::runtime_error("write over common memory range") {}
};

class TShareMemStream
{
public:
    // Access bits of the mapping.
    enum Access : unsigned {
        MapCopy = 1,  // private copy: writes stay in this process
        MapWrite = 2, // read and write
        MapRead = 4,  // read only
        MapAllAccess = MapCopy | MapWrite | MapRead,
    };
    enum SeekOrigin { FromBeginning, FromCurrent, FromEnd };

    // Opens the region of that name, creating it (all zero bytes) when no process holds it.
    // The region disappears when the last stream on it is destroyed or its process ends. When
    // mapping fails the stream is empty: reads give nothing, Memory() is nullptr, and
    // Problem() says why (a region under the name that is not the user's own is refused).
    TShareMemStream(const QString& name, unsigned access, qint64 size);
    ~TShareMemStream();
    TShareMemStream(const TShareMemStream&) = delete;
    TShareMemStream& operator=(const TShareMemStream&) = delete;

    // The whole text (up to the first zero byte) in `text`; true when it fits the capacity.
    // A region without a zero byte reads as an empty text.
    bool ReadAll(QString& text);
    // `count` bytes from the position; false (text empty) when they pass the capacity.
    bool ReadText(QString& text, qint64 count);
    // Writes the text's UTF-8 bytes (no terminator) at the position; written at position 0 it
    // replaces the whole earlier text. Raises EShareMemRangeError past the capacity.
    qint64 WriteText(const QString& text);

    qint64 Read(void* buffer, qint64 count);
    qint64 Write(const void* buffer, qint64 count);
    // The new position, or -1 (position unchanged) for a target before the start.
    qint64 Seek(qint64 offset, SeekOrigin origin);
    void SetSize(qint64 newSize);

    // True when another process or stream held the region when this one opened it.
    bool Existed() const { return m_existed; }
    void* Memory() const { return m_memory; }
    // One sentence on why the region could not be had; empty when it was.
    const QString& Problem() const { return m_problem; }
    // The file that stands for the region (other programs of the user open it by this path).
    const QString& Path() const { return m_path; }
    qint64 DataSize() const { return m_dataSize; }
    qint64 Capacity() const { return m_capacity; }
    qint64 Position() const { return m_position; }

    // Removes the region's name, so that the next stream creates it anew.
    static void Remove(const QString& name);

private:
    bool open(const QByteArray& name, qint64 size);
    qint64 firstZeroByte() const;

    unsigned char* m_memory = nullptr;
    qint64 m_dataSize = 0;
    qint64 m_capacity = 0;
    qint64 m_position = 0;
    int m_fd = -1;
    bool m_existed = false;
    bool m_writable = false;
    QString m_path;
    QByteArray m_systemName;
    QString m_problem;
};
