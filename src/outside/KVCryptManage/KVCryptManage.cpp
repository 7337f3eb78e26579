// Stand-in for the crypt-manage library.
//
// Crypt configuration file: <CryptConfig><Crypt Name="..." DESC="..." MODE="1" .../></CryptConfig>;
// every attribute but Name is an answer key of GetCryptInfo for that type.
// Company store, under the "CryptCfgBasePath" of each call: CA/<type>/UserCa_<type>.ini with one
// section per taxpayer number, and the company's files in CA/<type>/<taxpayer number>/.
// A private-key file made by CreateCAFile holds the line "PWD=<password>"; ValidateCert and
// SetCaFile refuse a password that does not open it.
// The passwords of the store (the encryption password, the private keys' passwords) are kept
// sealed under the installation's secret; a store of an earlier version that holds them in clear
// is still read, and sealed the first time a call opens it.
// Each call appends "<entry>\t<type>\t<taxpayer number>" to KVCryptManage.log beside the library.
#include "../OwnFolder.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "platform/KVExport.h"
#include "runtime/KVSecrets.h"
#include "settings/KVCryptManageAbi.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QXmlStreamReader>

#include <type_traits>

namespace {

using Keys = QList<QPair<QString, QString>>;

// The store's keys whose values are passwords, and what their sealed forms are bound to.
const QStringList SealedKeys{QStringLiteral("EncKeyPwd"), QStringLiteral("SignKeyPwd"),
                             QStringLiteral("Password")};
// stored() must open with the same text that storedForm() seals with, so a changed value would cut
// the library off from the passwords already in a store.
const QString SealPurpose = QStringLiteral("KVCryptManage");

// The stored form of a value: a password sealed (empty when it cannot be sealed), else as it is.
QString storedForm(const QString& key, const QString& value)
{
    // An empty value stays empty, so a cleared password is still seen as missing. One that is
    // already sealed passes through unchanged, which lets sealClearPasswords() go over the same
    // store on every call without sealing twice.
    if (value.isEmpty() || !SealedKeys.contains(key) || KVRuntime::Secrets::IsSealed(value))
        return value;
    return KVRuntime::Secrets::Seal(value, SealPurpose);
}

// Seals the passwords an earlier version of the library left in clear in the store.
void sealClearPasswords(const QString& storeFile)
{
    if (!QFile::exists(storeFile))
        return;
    QSettings store(storeFile, QSettings::IniFormat);
    // The groups are the taxpayer sections and also "Revenue", which holds only file paths and so
    // has nothing to seal.
    for (const QString& section : store.childGroups())
        for (const QString& key : SealedKeys) {
            const QString value = store.value(section + u'/' + key).toString();
            const QString sealed = storedForm(key, value);
            // An empty result here means sealing failed. The clear value then stays in place,
            // because overwriting it would lose the password. The next call that names this type
            // tries again.
            if (sealed != value && !sealed.isEmpty())
                store.setValue(section + u'/' + key, sealed);
        }
}

// A log that cannot be opened is passed over, so logging never decides the result of a call. The
// type and number may be empty, as for GetCryptList, but their tabs are still written.
void record(const char* entry, const QString& type, const QString& taxNo)
{
    QFile log(OwnLibraryFolder() + QStringLiteral("KVCryptManage.log"));
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("%1\t%2\t%3\n").arg(QLatin1String(entry), type, taxNo).toUtf8());
}

// Empty stays empty, so a call without a base path works with the relative "CA/..." and not with
// "/CA/..." at the root. "/srv/data" becomes "/srv/data/".
QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// A null pointer counts as empty text. The exports rely on this when they pass nullptr for a type
// or taxpayer number they do not have.
QString text(const char* value)
{
    return QString::fromUtf8(value ? value : "");
}

// The crypt types of the file in file order, each with its attributes; false when unreadable
// or past the bounds of outside XML.
bool readCryptTypes(const QString& file, QList<QPair<QString, Keys>>& types)
{
    QString content, error;
    if (!ReadXmlFileText(file, content, error))
        return false;
    QXmlStreamReader reader(content);
    while (reader.readNextStartElement()) {
        // Going on without skipping makes the next read step into the root's children. A Crypt
        // element is skipped to its end instead, so elements nested in it are never taken for
        // types.
        if (reader.name() == u"CryptConfig")
            continue;
        if (reader.name() == u"Crypt") {
            Keys keys;
            QString name;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == u"Name")
                    name = attribute.value().toString();
                else
                    keys.append({attribute.name().toString(), attribute.value().toString()});
            }
            types.append({name, keys});
        }
        reader.skipCurrentElement();
    }
    // On an error the list may already hold the types read before it, so callers must drop it when
    // the result is false.
    return !reader.hasError();
}

// The state of one exported call. The parameter text is read once into m_answer, value() and set()
// work on that copy, and only finish() or fail() writes it back to the caller's buffer. An export
// must therefore return through one of these two, or its answers are lost. Store paths are worked
// out from the same text, so "CryptCfgBasePath" has to be in it.
class Call
{
public:
    Call(const char* entry, const char* cfgFile, const char* type, const char* taxNo, char* params,
         size_t capacity)
        : m_cfgFile(text(cfgFile)), m_type(text(type)), m_taxNo(text(taxNo)), m_params(params),
          m_capacity(capacity), m_answer(ReadBufferText(params, capacity))
    {
        record(entry, m_type, m_taxNo);
        // The store's path contains the type, so a call without one, such as GetCryptList, has no
        // store to seal.
        if (!m_type.isEmpty())
            sealClearPasswords(storeFile());
    }

    QString value(const QString& key) const { return ReadParamValue(m_answer, key); }
    void set(const QString& key, const QString& value)
    {
        m_answer = WriteParamValue(m_answer, key, value);
    }
    // The write comes first in the condition, so the text reaches the caller even when ok is
    // false. That is how the message of fail() gets out. The result is true only when the write
    // succeeded as well.
    bool finish(bool ok) { return WriteBufferText(m_params, m_capacity, m_answer) && ok; }
    bool fail(const QString& message)
    {
        set(QStringLiteral("ResultMsgStr"), message);
        return finish(false);
    }

    QString typeFolder() const
    {
        // With base path "/srv/data" and type "X" this gives "/srv/data/CA/X/", and the store is
        // "UserCa_X.ini" inside it.
        return withSlash(value(QStringLiteral("CryptCfgBasePath"))) + QStringLiteral("CA/") +
               m_type + u'/';
    }
    QString companyFolder() const { return typeFolder() + m_taxNo + u'/'; }
    QString storeFile() const
    {
        return typeFolder() + QStringLiteral("UserCa_") + m_type + QStringLiteral(".ini");
    }
    // Reads one value from the company's section and opens it if it is sealed. A sealed value that
    // cannot be opened comes back empty, which callers cannot tell from one that was never set.
    QString stored(const QString& key) const
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        const QString value = store.value(m_taxNo + u'/' + key).toString();
        QString plain;
        if (!KVRuntime::Secrets::IsSealed(value))
            return value;
        return KVRuntime::Secrets::Open(value, SealPurpose, plain) ? plain : QString();
    }
    // False when the value (a password: its sealed form) cannot be written.
    [[nodiscard]] bool store(const QString& key, const QString& value) const
    {
        const QString kept = storedForm(key, value);
        // A non-empty value with an empty stored form means sealing failed; the call is refused so
        // that the password is not written in clear. An empty value is allowed and replaces the
        // earlier one.
        if (kept.isEmpty() && !value.isEmpty())
            return false;
        QDir().mkpath(typeFolder());
        QSettings store(storeFile(), QSettings::IniFormat);
        store.setValue(m_taxNo + u'/' + key, kept);
        // Forces the write now, so that status() can report a failure. Left to the destructor, the
        // write would come after the result was decided.
        store.sync();
        return store.status() == QSettings::NoError;
    }
    // The attributes of the call's type; false when the file or the type is missing.
    bool typeKeys(Keys& keys)
    {
        // The file is read anew each time, so a changed configuration counts from the next lookup.
        // The first name that matches ignoring case wins.
        QList<QPair<QString, Keys>> types;
        if (!readCryptTypes(m_cfgFile, types))
            return false;
        for (const auto& [name, attributes] : types)
            if (name.compare(m_type, Qt::CaseInsensitive) == 0) {
                keys = attributes;
                return true;
            }
        return false;
    }
    QString typeKey(const QString& key)
    {
        Keys keys;
        // The result may be ignored because keys stays empty on failure. A missing file, type or
        // attribute thus all give an empty string.
        typeKeys(keys);
        for (const auto& [name, value] : keys)
            if (name == key)
                return value;
        return QString();
    }

    const QString& type() const { return m_type; }
    const QString& taxNo() const { return m_taxNo; }

private:
    QString m_cfgFile;
    QString m_type;
    QString m_taxNo;
    char* m_params;
    size_t m_capacity;
    QString m_answer;
};

// GetCryptInfo answers with all of these and SetCaFile walks through them. The ending "File" has a
// meaning there: such a value is treated as a path and copied into the company folder, so a new
// key must only end that way if it names a file.
const QStringList CompanyKeys{QStringLiteral("CAISMULTI"),   QStringLiteral("RootCertFile"),
                              QStringLiteral("EncCertFile"), QStringLiteral("EncKeyFile"),
                              QStringLiteral("EncKeyPwd"),   QStringLiteral("SignCertFile"),
                              QStringLiteral("SignKeyFile"), QStringLiteral("SignKeyPwd"),
                              QStringLiteral("Password"),    QStringLiteral("UserName")};

// Only the first line counts: "PWD=10000001" gives "10000001". An unreadable file or another first
// line gives an empty string, which never passes checkPairs() because that refuses an empty
// password beforehand.
QString keyPassword(const QString& keyFile)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    return line.startsWith(u"PWD=") ? line.mid(4) : QString();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool copyOver(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Needed because GetCryptInfo hands out the paths of the kept copies, and a caller may pass
    // them straight back to SetCaFile. Without this check the removal below would delete the only
    // copy.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return true;
    // QFile::copy does not overwrite, so an existing target has to go first.
    QFile::remove(target);
    return QFile::copy(source, target);
}

QString newPassword()
{
    // The upper bound is exclusive, so the number runs from 10000000 to 99999998 and always has
    // eight digits.
    return QString::number(QRandomGenerator::system()->bounded(10000000, 99999999));
}

// The certificate pairs of the parameters: an error text, or '' when they belong together.
QString checkPairs(Call& call)
{
    // The mode comes from the configuration file, but whether there is a second pair comes from
    // the caller's parameters. Prefix "Enc" leads to EncKeyPwd, EncCertFile and EncKeyFile; "Sign"
    // is checked only when CAISMULTI is 1.
    const bool files = call.typeKey(QStringLiteral("CAMODE")) == u"1";
    const bool multi = call.value(QStringLiteral("CAISMULTI")) == u"1";
    for (const QString& prefix : multi ? QStringList{QStringLiteral("Enc"), QStringLiteral("Sign")}
                                       : QStringList{QStringLiteral("Enc")}) {
        const QString password = call.value(prefix + QStringLiteral("KeyPwd"));
        if (password.isEmpty())
            return QStringLiteral("私钥密码为空");
        // Outside CAMODE 1 the parameters are not treated as files, so a password that is present
        // is all that is asked for.
        if (!files)
            continue;
        if (!QFile::exists(call.value(prefix + QStringLiteral("CertFile"))))
            return QStringLiteral("证书文件不存在");
        const QString keyFile = call.value(prefix + QStringLiteral("KeyFile"));
        if (!QFile::exists(keyFile))
            return QStringLiteral("私钥文件不存在");
        if (keyPassword(keyFile) != password)
            return QStringLiteral("私钥密码不正确");
    }
    return QString();
}

} // namespace

KV_EXPORT_C bool GetCryptList(HWND, const char* cfgFile, char* list, size_t listCapacity,
                              char* params, size_t capacity)
{
    // No type or taxpayer number belongs to this call. The list goes into its own buffer, while
    // params carries only the message of a failure.
    Call call("GetCryptList", cfgFile, nullptr, nullptr, params, capacity);
    QList<QPair<QString, Keys>> types;
    if (!readCryptTypes(text(cfgFile), types))
        return call.fail(QStringLiteral("加解密配置文件无法读取"));
    QStringList lines;
    for (const auto& [name, keys] : types) {
        QString description;
        for (const auto& [key, value] : keys)
            if (key == u"DESC")
                description = value;
        // One line per type, "name=description", or the bare name when it has no DESC.
        lines << (description.isEmpty() ? name : name + u'=' + description);
    }
    if (!WriteBufferText(list, listCapacity, lines.join(u'\n')))
        return call.fail(QStringLiteral("加解密方式列表过长"));
    return call.finish(true);
}

KV_EXPORT_C bool GetCryptInfo(HWND, const char* cfgFile, const char* type, const char* taxNo,
                              char* params, size_t capacity)
{
    Call call("GetCryptInfo", cfgFile, type, taxNo, params, capacity);
    Keys keys;
    if (!call.typeKeys(keys))
        return call.fail(QStringLiteral("没有找到加解密方式[%1]").arg(call.type()));
    for (const auto& [key, value] : keys)
        call.set(key, value);
    // Runs after the type's attributes and overwrites those of the same name, even with an empty
    // value when the company has stored nothing.
    for (const QString& key : CompanyKeys)
        call.set(key, call.stored(key));
    for (const QString& key :
         {QStringLiteral("RevenueEncCertFile"), QStringLiteral("RevenueSignCertFile")}) {
        // These two sit in the "Revenue" section of the type's store, so all companies of the type
        // share them.
        QSettings store(call.storeFile(), QSettings::IniFormat);
        call.set(key, store.value(QStringLiteral("Revenue/") + key).toString());
    }
    // Restores the type's default that the company loop may have blanked. For a type with
    // CAISMULTI="1" and a new company the value goes from 1 to empty and back to 1 here.
    if (call.value(QStringLiteral("CAISMULTI")).isEmpty())
        call.set(QStringLiteral("CAISMULTI"), call.typeKey(QStringLiteral("CAISMULTI")));
    return call.finish(true);
}

KV_EXPORT_C bool ValidateCert(HWND, const char* cfgFile, const char* type, const char* taxNo,
                              char* params, size_t capacity)
{
    Call call("ValidateCert", cfgFile, type, taxNo, params, capacity);
    // Only checks; the certificate data in the store is left as it is.
    const QString error = checkPairs(call);
    return error.isEmpty() ? call.finish(true) : call.fail(error);
}

KV_EXPORT_C bool SetCaFile(HWND, const char* cfgFile, const char* type, const char* taxNo,
                           char* params, size_t capacity)
{
    Call call("SetCaFile", cfgFile, type, taxNo, params, capacity);
    if (const QString error = checkPairs(call); !error.isEmpty())
        return call.fail(error);
    const bool files = call.typeKey(QStringLiteral("CAMODE")) == u"1";
    for (const QString& key : CompanyKeys) {
        QString value = call.value(key);
        if (files && key.endsWith(u"File") && !value.isEmpty()) {
            // The company keeps its own copy, so the store does not depend on the caller's file
            // staying where it is. EncCertFile, for example, is kept as "EncCertFile.dat" in the
            // company folder. The store gets the path of the copy, while the answer still shows
            // the caller's path.
            const QString kept = call.companyFolder() + key + QStringLiteral(".dat");
            if (!copyOver(value, kept))
                return call.fail(QStringLiteral("保存证书文件失败"));
            value = kept;
        }
        // Password and UserName are left to SetCryptParams; storing them here would overwrite them
        // with whatever this call's parameters hold.
        if (key != u"Password" && key != u"UserName" && !call.store(key, value))
            return call.fail(QStringLiteral("保存证书信息失败"));
    }
    return call.finish(true);
}

KV_EXPORT_C bool SetCryptParams(HWND, const char* cfgFile, const char* type, const char* taxNo,
                                char* params, size_t capacity)
{
    Call call("SetCryptParams", cfgFile, type, taxNo, params, capacity);
    // A file named "refuse-store" beside the library makes this call fail before anything is
    // stored.
    if (QFile::exists(OwnLibraryFolder() + QStringLiteral("refuse-store")))
        return call.fail(QStringLiteral("保存加密参数失败"));
    if (!call.store(QStringLiteral("Password"), call.value(QStringLiteral("Password"))) ||
        !call.store(QStringLiteral("UserName"), call.value(QStringLiteral("UserName"))))
        return call.fail(QStringLiteral("保存加密参数失败"));
    return call.finish(true);
}

KV_EXPORT_C bool SetRevenueCAFile(HWND, const char* cfgFile, const char* type, char* params,
                                  size_t capacity)
{
    // There is no taxpayer number, since these certificates are kept per type, in the type folder
    // itself.
    Call call("SetRevenueCAFile", cfgFile, type, nullptr, params, capacity);
    const bool multi = call.value(QStringLiteral("CAISMULTI")) == u"1";
    for (const QString& key : multi ? QStringList{QStringLiteral("RevenueEncCertFile"),
                                                  QStringLiteral("RevenueSignCertFile")}
                                    : QStringList{QStringLiteral("RevenueEncCertFile")}) {
        const QString kept = call.typeFolder() + key + QStringLiteral(".cer");
        if (!copyOver(call.value(key), kept))
            return call.fail(QStringLiteral("服务器证书文件不存在"));
        QSettings store(call.storeFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Revenue/") + key, kept);
    }
    return call.finish(true);
}

KV_EXPORT_C bool CreateCAFile(HWND, const char* cfgFile, const char* type, const char* taxNo,
                              char* params, size_t capacity)
{
    Call call("CreateCAFile", cfgFile, type, taxNo, params, capacity);
    // Here the configuration file decides about the second pair, not the caller's parameters as in
    // checkPairs().
    const bool multi = call.typeKey(QStringLiteral("CAISMULTI")) == u"1";
    // New pairs go to a subfolder, so the files kept by SetCaFile and the store stay untouched.
    // The answer names the new files and passwords under the keys SetCaFile reads, and that call
    // is what puts them into use.
    const QString folder = call.companyFolder() + QStringLiteral("new/");
    for (const QString& prefix : multi ? QStringList{QStringLiteral("Enc"), QStringLiteral("Sign")}
                                       : QStringList{QStringLiteral("Enc")}) {
        const QString password = newPassword();
        const QString cert = folder + prefix + QStringLiteral(".cer");
        const QString key = folder + prefix + QStringLiteral(".key");
        // The key file must have the form that keyPassword() reads, or the new pair would fail
        // checkPairs().
        if (!writeFile(cert, QStringLiteral("CERT %1 %2").arg(call.taxNo(), prefix).toUtf8()) ||
            !writeFile(key, QStringLiteral("PWD=%1\n").arg(password).toUtf8()))
            return call.fail(QStringLiteral("生成证书失败"));
        call.set(prefix + QStringLiteral("CertFile"), cert);
        call.set(prefix + QStringLiteral("KeyFile"), key);
        call.set(prefix + QStringLiteral("KeyPwd"), password);
    }
    return call.finish(true);
}

KV_EXPORT_C bool GetCertFile(HWND, const char* cfgFile, const char* type, const char* taxNo,
                             char* params, size_t capacity)
{
    Call call("GetCertFile", cfgFile, type, taxNo, params, capacity);
    for (const QString& key : {QStringLiteral("EncCertFile"), QStringLiteral("SignCertFile")}) {
        // The parameter holds the path to copy to, not the certificate's own place. An empty one
        // means that certificate is not wanted, so a call with both empty succeeds without
        // copying.
        const QString target = call.value(key);
        if (target.isEmpty())
            continue;
        const QString kept = call.stored(key);
        if (kept.isEmpty() || !copyOver(kept, target))
            return call.fail(QStringLiteral("没有设置证书文件"));
    }
    return call.finish(true);
}

KV_EXPORT_C bool ChangeCAPassword(HWND, const char* cfgFile, const char* type, const char* taxNo,
                                  char* params, size_t capacity)
{
    Call call("ChangeCAPassword", cfgFile, type, taxNo, params, capacity);
    // The old password is compared with the opened stored value, not with its sealed form.
    if (call.value(QStringLiteral("EncKeyPwd")) != call.stored(QStringLiteral("EncKeyPwd")))
        return call.fail(QStringLiteral("原私钥密码不正确"));
    const QString password = call.value(QStringLiteral("NewEncKeyPwd"));
    const QString keyFile = call.stored(QStringLiteral("EncKeyFile"));
    // The order of the tests matters: an empty new password is refused before the key file is
    // touched. A company without a stored key file skips the write and changes only the store.
    if (password.isEmpty() ||
        (!keyFile.isEmpty() &&
         !writeFile(keyFile, QStringLiteral("PWD=%1\n").arg(password).toUtf8())))
        return call.fail(QStringLiteral("修改私钥密码失败"));
    if (!call.store(QStringLiteral("EncKeyPwd"), password))
        return call.fail(QStringLiteral("修改私钥密码失败"));
    return call.finish(true);
}

// The build stops here if a signature drifts from the call types in KVCryptManageAbi.h. One export
// is checked for each of the three parameter lists, so a change to another export has to be
// compared with its type by hand.
static_assert(std::is_same_v<decltype(&GetCryptList), KVCryptManageAbi::CryptListCall>);
static_assert(std::is_same_v<decltype(&GetCryptInfo), KVCryptManageAbi::CompanyCall>);
static_assert(std::is_same_v<decltype(&SetRevenueCAFile), KVCryptManageAbi::CryptTypeCall>);
