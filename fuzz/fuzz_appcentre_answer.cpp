// The app centre's JSON answer about a product: whatever it holds, the reader answers and the
// fields it took are texts of the answer. The JSON reader itself is the toolkit's (not followed
// by the fuzzer), so most inputs are first built into an answer of the right shape: the first
// byte chooses raw text or a built answer, whose members take kinds and texts from the input,
// and which reaches every branch of the reader.
#include "FuzzSupport.h"
#include "container/deploy/f_AppCenterResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using FuzzSupport::require;

namespace {

// Takes bytes off the front of the input.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    quint8 byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray text()
    {
        const size_t length = std::min<size_t>(byte() % 40, m_size - std::min(m_at, m_size));
        const QByteArray taken(reinterpret_cast<const char*>(m_data + m_at), qsizetype(length));
        m_at += length;
        return taken;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A member value of the kind the input chooses; texts are kept as the answer's own.
QJsonValue valueFrom(Input& in, QStringList& texts)
{
    switch (in.byte() % 7) {
    case 0:
        return QJsonValue();
    case 1:
        return in.byte() & 1;
    case 2:
        return double(qint8(in.byte())) * std::pow(10.0, in.byte() % 24);
    case 3:
        return QJsonArray{QString::fromUtf8(in.text())};
    case 4:
        return QJsonObject{};
    default: {
        texts << QString::fromUtf8(in.text());
        return texts.last();
    }
    }
}

QByteArray builtAnswer(Input& in, QStringList& texts)
{
    static const char* const headNames[] = {"code", "msg", "time"};
    static const char* const bodyNames[] = {
        "appId",      "installerId", "appCode", "appName", "appIntroduction",
        "appDetails", "appVersion",  "iconUrl", "appUrl",  "downloadTypeCode",
        "extension",  "appStyle",    "md5Code", "handle",  "appSize"};
    QJsonObject head;
    for (const char* name : headNames)
        if (in.byte() % 4 != 0)
            head.insert(QLatin1String(name), in.byte() % 3 == 0
                                                 ? QJsonValue(QStringLiteral("00000000"))
                                                 : valueFrom(in, texts));
    QJsonObject body;
    for (const char* name : bodyNames)
        if (in.byte() % 4 != 0)
            body.insert(QLatin1String(name), valueFrom(in, texts));
    QJsonObject answer;
    const quint8 shape = in.byte();
    if (shape % 5 != 0)
        answer.insert(QStringLiteral("head"), shape % 5 == 1 ? valueFrom(in, texts) : head);
    if (shape % 7 != 0)
        answer.insert(QStringLiteral("body"), shape % 7 == 1 ? valueFrom(in, texts) : body);
    return QJsonDocument(answer).toJson(in.byte() & 1 ? QJsonDocument::Compact
                                                      : QJsonDocument::Indented);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Input in(data + 1, size - 1);
    QStringList texts{QStringLiteral("00000000")};
    const bool raw = data[0] % 4 == 0;
    const QByteArray text = raw ? FuzzSupport::bytes(data + 1, size - 1) : builtAnswer(in, texts);
    TAppCenterResponse response(text);
    if (!response.Parse()) {
        require(response.Body.md5Code.isEmpty() && !response.Succeeded());
        return 0;
    }
    (void)response.Succeeded();
    require(response.Body.md5Code.size() <= text.size());
    if (!raw)
        for (const QString* field : {&response.Body.appUrl, &response.Body.md5Code,
                                     &response.Body.appVersion, &response.Head.Msg})
            require(field->isEmpty() || texts.contains(*field));
    return 0;
}
