// Shared pieces of the online-login tests: settings of the system configuration, a provider
// that exposes the HTTP routine, the proxy file.
#pragma once

#include "KVTestSupport.h"
#include "LocalHttpServer.h"

#include "login/f_OnlineLogin.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace OnlineTest {

inline void setSysConfig(const QString& key, const QString& value)
{
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("SysCofig"), key, value));
}

inline KVTest::HttpReply json(const QJsonObject& object, int status = 200)
{
    KVTest::HttpReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

inline KVTest::HttpReply text(const QByteArray& body, int status = 200)
{
    KVTest::HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

} // namespace OnlineTest
