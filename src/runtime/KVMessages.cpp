/*
 * Turns a message id and its parameters into display text and shows it in a message box. Texts sit
 * in one process-wide set of tables behind a mutex: the base table is read on first need, and
 * InitMsgList merges further lists into it by sub-application code. GetMsgA splits the parameters,
 * looks the id up and fills the template; InforMsgA passes that text on with buttons and icon
 * decoded from the flags. The remaining box functions take finished text and bypass the tables.
 */
#include "runtime/KVMessages.h"

#include "platform/IniFile.h"
#include "runtime/KVConfig.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

const QString kBaseTable = QStringLiteral("");

struct MessageTables
{
    // Guards both members below; hold it for as long as a reference or iterator into the tables is
    // in use.
    QMutex mutex;
    bool baseLoaded = false;
    QHash<QString, QHash<QString, QString>> bySubApp; // "" = base table
};

MessageTables& tables()
{
    static MessageTables t;
    return t;
}

QHash<QString, QString> readTable(const IniFile& ini)
{
    QHash<QString, QString> table;
    const QString section = QStringLiteral("Messages");
    for (const QString& id : ini.keys(section))
        table.insert(id, ini.readString(section, id));
    return table;
}

// Caller holds the mutex.
void ensureBaseLoaded(MessageTables& t)
{
    if (t.baseLoaded)
        return;
    // Set before reading, so a missing base file is not looked for again on later lookups.
    t.baseLoaded = true;
    t.bySubApp.insert(kBaseTable, readTable(IniFile(KVRuntime::GetMainConfigFolder() +
                                                    QStringLiteral("KVMessages.ini"))));
}

QString lookup(const QString& subAppCode, const QString& id)
{
    MessageTables& t = tables();
    QMutexLocker lock(&t.mutex);
    ensureBaseLoaded(t);
    // The first table holding the id wins, even if its text is empty; the base table is then not
    // consulted.
    for (const QString& code : {subAppCode, kBaseTable}) {
        const auto table = t.bySubApp.constFind(code);
        if (table != t.bySubApp.constEnd()) {
            const auto text = table->constFind(id);
            if (text != table->constEnd())
                return *text;
        }
    }
    return QString();
}

// Decodes the two nibbles separately: 0x24 gives 0x4, Yes/No buttons, and 0x20, the question icon.
// Unlisted values fall back to a single OK button and the information icon.
KVMessageBox::Request requestFor(const QString& text, unsigned flags)
{
    KVMessageBox::Request request;
    request.text = text;
    switch (flags & 0xF) {
    case KVRuntime::MB_OKCANCEL:
        request.buttons = KVMessageBox::Buttons::OkCancel;
        break;
    case KVRuntime::MB_YESNOCANCEL:
        request.buttons = KVMessageBox::Buttons::YesNoCancel;
        break;
    case KVRuntime::MB_YESNO:
        request.buttons = KVMessageBox::Buttons::YesNo;
        break;
    default:
        request.buttons = KVMessageBox::Buttons::Ok;
        break;
    }
    switch (flags & 0xF0) {
    case KVRuntime::MB_ICONERROR:
        request.icon = KVMessageBox::Icon::Error;
        break;
    case KVRuntime::MB_ICONQUESTION:
        request.icon = KVMessageBox::Icon::Question;
        break;
    case KVRuntime::MB_ICONWARNING:
        request.icon = KVMessageBox::Icon::Warning;
        break;
    default:
        request.icon = KVMessageBox::Icon::Information;
        break;
    }
    return request;
}

} // namespace

namespace KVRuntime {

bool InitMsgList(const QString& subAppCode, const QString& file, QString& error)
{
    const IniFile ini(file);
    if (!ini.exists()) {
        error = QStringLiteral("消息文件[%1]不存在").arg(file);
        return false;
    }
    MessageTables& t = tables();
    QMutexLocker lock(&t.mutex);
    // Must precede the merge: loading the base table replaces its whole entry and would drop texts
    // merged into it earlier.
    ensureBaseLoaded(t);
    QHash<QString, QString>& table = t.bySubApp[subAppCode];
    const QHash<QString, QString> loaded = readTable(ini);
    // Merges rather than replaces: a repeated id takes the new text, while ids absent from this
    // file keep theirs.
    for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it)
        table.insert(it.key(), it.value());
    return true;
}

// Copies the template in one pass, so a "%s" inside a value is not filled again. Missing values
// become empty and surplus ones are ignored: "%s of %s" with only "3" gives "3 of ".
QString FormatMsgText(const QString& templateText, const QStringList& values)
{
    QString result;
    int next = 0;
    for (int i = 0; i < templateText.size(); ++i) {
        if (templateText[i] == u'%' && i + 1 < templateText.size() && templateText[i + 1] == u's') {
            result += next < values.size() ? values[next] : QString();
            ++next;
            ++i;
        } else {
            result += templateText[i];
        }
    }
    return result;
}

QString GetMsgA(const QString& messageId, const QString& subAppCode, const QString& params,
                const QString& /*extra*/)
{
    // Splitting an empty text would yield one empty value, so no parameters is handled apart.
    const QStringList values = params.isEmpty() ? QStringList() : params.split(MsgParamSeparator);
    const QString text = lookup(subAppCode, messageId);
    if (text.isEmpty()) {
        // An unknown id still tells the user everything the caller knows.
        return QStringLiteral("[%1]%2").arg(messageId, values.join(u' '));
    }
    return FormatMsgText(text, values);
}

QString GetMsg(const QString& messageId, const QString& params)
{
    return GetMsgA(messageId, QString(), params);
}

KVMessageBox::Result InforMsgA(const QString& messageId, const QString& subAppCode,
                               const QString& params, unsigned flags)
{
    return KVMessageBox::show(requestFor(GetMsgA(messageId, subAppCode, params), flags));
}

void InfoMsgBox(const QString& text, const QString& caption)
{
    KVMessageBox::information(text, caption);
}

void ErrorMsgBox(const QString& text, const QString& caption)
{
    KVMessageBox::error(text, caption);
}

void WarningMsgBox(const QString& text, const QString& caption)
{
    KVMessageBox::warning(text, caption);
}

bool ConfirmMsgBoxA(const QString& text, const QString& caption)
{
    return KVMessageBox::confirm(text, caption);
}

} // namespace KVRuntime
