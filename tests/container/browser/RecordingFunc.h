// A portal function of the function table that records the parameters of its calls.
#pragma once

#include "runtime/KVFunctions.h"

#include <QString>
#include <QStringList>

class RecordingFunc
{
public:
    explicit RecordingFunc(const QString& code) : m_code(code)
    {
        KVRuntime::RegisterFunc(code, [this](void*, QString& params) {
            calls << params;
            return true;
        });
    }
    ~RecordingFunc() { KVRuntime::UnregisterFunc(m_code); }
    RecordingFunc(const RecordingFunc&) = delete;
    RecordingFunc& operator=(const RecordingFunc&) = delete;

    QStringList calls;

private:
    QString m_code;
};
