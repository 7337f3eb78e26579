// A portal function of the function table that records the parameters of its calls and answers
// as told: its handler is registered and its code configured (switched on) under a
// sub-application of its own for as long as the object lives.
#pragma once

#include "runtime/KVFunctions.h"
#include "runtime/KVSubApps.h"

#include <QString>
#include <QStringList>

class RecordingFunc
{
public:
    explicit RecordingFunc(const QString& code, bool succeeds = true) : m_code(code)
    {
        KVRuntime::RegisterFunc(code, [this, succeeds](void*, QString& params) {
            calls << params;
            return succeeds;
        });
        TSubAppInfo app;
        app.code = appCode();
        app.enabled = app.visible = true;
        SubApps::RegisterSubApp(app);
        TFuncConfig function;
        function.funcCode = code;
        function.appCode = app.code;
        function.enabled = function.configuredEnabled = true;
        function.visible = function.configuredVisible = true;
        (void)SubApps::PublishFuncConfigs(app.code, {function});
    }
    ~RecordingFunc()
    {
        KVRuntime::UnregisterFunc(m_code);
        (void)SubApps::RemoveSubApp(appCode());
    }
    RecordingFunc(const RecordingFunc&) = delete;
    RecordingFunc& operator=(const RecordingFunc&) = delete;

    QStringList calls;

private:
    QString appCode() const { return QStringLiteral("REC-") + m_code; }

    QString m_code;
};
