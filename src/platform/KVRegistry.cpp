/*
 * Stores registry keys and typed values in two JSON files, one for the user and one below the
 * installation root. Reads parse the whole file afresh and take no lock: a save replaces the file
 * by rename, so a reader gets either the old hive or the new one. Changes pass through changeHive,
 * which locks, loads, lets a lambda edit the key map and saves it if the lambda reports a change.
 * Keys are flat entries under their full lower-case path, not nested objects, so a subtree is
 * recognised by its text prefix.
 */
#include "platform/KVRegistry.h"

#include "platform/KVPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace KVRegistry {

namespace {

// A hive on disk: {"keys": {"<lower-case path>": {"path": ..., "values": {"<lower-case name>":
// {"name": ..., "type": 1|3|4, "data": text | base64 | number}}}}}.
const QString kKeys = QStringLiteral("keys");
const QString kPath = QStringLiteral("path");
const QString kValues = QStringLiteral("values");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");

// Drops empty segments, so a leading, trailing or doubled backslash names the same key. Letter
// case is kept, because the result is also stored as the readable path; lookups pass it through
// lookupName.
QString normalisedKey(const QString& key)
{
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

QString lookupName(const QString& text)
{
    return text.toLower();
}

bool isUserHive(Root root)
{
    return root == Root::CurrentUser;
}

// Serialises changes within the process; flock on a lock file serialises processes.
QMutex& hiveMutex()
{
    // One mutex serves both hives and is not recursive, so a lambda given to changeHive must not
    // start another change.
    static QMutex mutex;
    return mutex;
}

// Holds an exclusive flock for as long as the object lives; the caller must ask held() before
// relying on it. The lock sits on a file of its own because saveHive replaces the hive file: a
// lock on the replaced file would not stop a process that opens the new one.
class HiveLock
{
public:
    HiveLock(const QString& lockFile, mode_t mode)
    {
        // Read access is enough for flock, so any user of a shared hive can take the lock.
        m_fd =
            ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, mode);
        // flock waits for the current holder; if it fails, for instance when a signal interrupts
        // it, the lock counts as not held.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    // A copy would close the same descriptor twice and could release the lock early.
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

mode_t fileMode(Root root)
{
    return isUserHive(root) ? 0600 : 0644;
}

bool ensureFolder(Root root, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // The user's hive holds secrets of the user alone.
    return !isUserHive(root) || ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

// Absent stands for an empty hive: reads find nothing and the first change creates the file.
// Failed has to stop a change, since saving after it would replace an unreadable hive with the new
// entry alone.
enum class Load { Ok, Absent, Failed };

Load loadHive(Root root, QJsonObject& keys)
{
    QFile file(hiveFile(root));
    if (!file.exists())
        return Load::Absent;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Failed;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Load::Failed;
    // A document without a "keys" object loads as an empty hive. On the other results the caller's
    // object stays untouched.
    keys = document.object().value(kKeys).toObject();
    return Load::Ok;
}

// Writes the whole hive to a private temporary file and renames it over the old one.
bool saveHive(Root root, const QJsonObject& keys)
{
    const QString path = hiveFile(root);
    // The temporary file lies beside the hive because rename cannot cross file systems; mkstemp
    // writes the chosen name into this buffer.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    const QByteArray json =
        QJsonDocument(QJsonObject{{kKeys, keys}}).toJson(QJsonDocument::Indented);
    // mkstemp creates the file for its owner alone, so the machine hive needs its wider mode set
    // before it takes the final name.
    bool ok = ::fchmod(fd, fileMode(root)) == 0;
    // write may accept only part of the data: if 4096 of 10000 bytes go out, the next round asks
    // for the remaining 5904.
    for (qsizetype written = 0; ok && written < json.size();) {
        const ssize_t n = ::write(fd, json.constData() + written, size_t(json.size() - written));
        ok = n > 0;
        written += ok ? n : 0;
    }
    // The data is flushed before the rename, so that a crash does not leave the hive's name on
    // unwritten content. The call stands before "&& ok" here and on the next line so that the
    // descriptor is closed after an earlier failure too.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// Runs a change of the hive under the locks; the hive is written only when the change says so.
bool changeHive(Root root, const std::function<bool(QJsonObject& keys, bool& changed)>& change)
{
    const QString path = hiveFile(root);
    // The folder comes first because the lock file is created in it.
    if (!ensureFolder(root, path.left(path.lastIndexOf(u'/'))))
        return false;
    QMutexLocker locker(&hiveMutex());
    HiveLock lock(path + QStringLiteral(".lock"), fileMode(root));
    if (!lock.held())
        return false;
    // Loading happens under both locks, so the change builds on the last saved hive and no other
    // writer's entry is lost between load and save.
    QJsonObject keys;
    if (loadHive(root, keys) == Load::Failed)
        return false;
    bool changed = false;
    if (!change(keys, changed))
        return false;
    return !changed || saveHive(root, keys);
}

// The stored record of a value, or an empty object; status tells why when there is none.
QJsonObject findValue(Root root, const QString& key, const QString& name, ReadStatus& status)
{
    QJsonObject keys;
    if (loadHive(root, keys) == Load::Failed) {
        status = ReadStatus::Failed;
        return QJsonObject();
    }
    // A missing key, value list or name each turns into an empty object, which ends as Missing. A
    // written record has three fields and is therefore not mistaken for one.
    const QJsonObject entry = keys.value(lookupName(normalisedKey(key))).toObject();
    const QJsonObject value = entry.value(kValues).toObject().value(lookupName(name)).toObject();
    status = value.isEmpty() ? ReadStatus::Missing : ReadStatus::Ok;
    return value;
}

ValueType typeOf(const QJsonObject& value)
{
    return ValueType(value.value(kType).toInt());
}

bool writeValue(Root root, const QString& key, const QString& name, ValueType type,
                const QJsonValue& data)
{
    return changeHive(root, [&](QJsonObject& keys, bool& changed) {
        const QString path = normalisedKey(key);
        // QJsonObject hands out copies, so the edited values go back into the entry and the entry
        // back into the keys. A missing key is created on the way with the path as spelled now; an
        // existing one keeps its first spelling, while the value's name and type are replaced.
        QJsonObject entry = keys.value(lookupName(path)).toObject();
        if (entry.isEmpty())
            entry.insert(kPath, path);
        QJsonObject values = entry.value(kValues).toObject();
        values.insert(lookupName(name),
                      QJsonObject{{kName, name}, {kType, int(type)}, {kData, data}});
        entry.insert(kValues, values);
        keys.insert(lookupName(path), entry);
        changed = true;
        return true;
    });
}

ReadStatus readTyped(Root root, const QString& key, const QString& name, ValueType type,
                     QJsonValue& data)
{
    // The caller's data is set only on Ok, so the readers built on this leave their output alone
    // otherwise.
    ReadStatus status;
    const QJsonObject value = findValue(root, key, name, status);
    if (status != ReadStatus::Ok)
        return status;
    if (typeOf(value) != type)
        return ReadStatus::WrongType;
    data = value.value(kData);
    return ReadStatus::Ok;
}

} // namespace

QString hiveFile(Root root)
{
    if (isUserHive(root)) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/KVPortal/Registry/HKEY_CURRENT_USER.json");
    }
    // The machine hive follows the installation root, so overriding that root also switches to
    // another hive.
    return KVPaths::installRoot() + QStringLiteral("Registry/HKEY_LOCAL_MACHINE.json");
}

bool keyExists(Root root, const QString& key)
{
    QJsonObject keys;
    // Only an entry of its own counts: writing a value under "A\B" creates no entry "A". An
    // unreadable hive also answers false.
    return loadHive(root, keys) == Load::Ok && keys.contains(lookupName(normalisedKey(key)));
}

bool createKey(Root root, const QString& key)
{
    return changeHive(root, [&](QJsonObject& keys, bool& changed) {
        const QString path = normalisedKey(key);
        if (!keys.contains(lookupName(path))) {
            keys.insert(lookupName(path), QJsonObject{{kPath, path}, {kValues, QJsonObject()}});
            changed = true;
        }
        return true;
    });
}

bool deleteKey(Root root, const QString& key)
{
    return changeHive(root, [&](QJsonObject& keys, bool& changed) {
        const QString path = lookupName(normalisedKey(key));
        // The added backslash limits the prefix to real subkeys: deleting "app" takes "app\sub"
        // along but leaves "apple".
        const QString below = path + u'\\';
        // keys() returns a separate list, so removing entries inside the loop does not disturb it.
        // When nothing matches, the call succeeds without writing the file.
        for (const QString& stored : keys.keys()) {
            if (stored == path || stored.startsWith(below)) {
                keys.remove(stored);
                changed = true;
            }
        }
        return true;
    });
}

ValueType valueType(Root root, const QString& key, const QString& name)
{
    ReadStatus status;
    const QJsonObject value = findValue(root, key, name, status);
    // None covers a missing value and an unreadable hive alike; the read functions tell them
    // apart.
    return status == ReadStatus::Ok ? typeOf(value) : ValueType::None;
}

ReadStatus readString(Root root, const QString& key, const QString& name, QString& value)
{
    QJsonValue data;
    const ReadStatus status = readTyped(root, key, name, ValueType::String, data);
    if (status == ReadStatus::Ok)
        value = data.toString();
    return status;
}

ReadStatus readBinary(Root root, const QString& key, const QString& name, QByteArray& value)
{
    QJsonValue data;
    const ReadStatus status = readTyped(root, key, name, ValueType::Binary, data);
    if (status != ReadStatus::Ok)
        return status;
    // Decoding stops at the first invalid character instead of skipping it, so damaged data is
    // reported as Failed and not returned shortened.
    const auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return ReadStatus::Failed;
    value = *decoded;
    return ReadStatus::Ok;
}

ReadStatus readDWord(Root root, const QString& key, const QString& name, quint32& value)
{
    QJsonValue data;
    const ReadStatus status = readTyped(root, key, name, ValueType::DWord, data);
    if (status == ReadStatus::Ok)
        value = quint32(data.toInteger());
    return status;
}

bool writeString(Root root, const QString& key, const QString& name, const QString& value)
{
    return writeValue(root, key, name, ValueType::String, value);
}

bool writeBinary(Root root, const QString& key, const QString& name, const QByteArray& value)
{
    return writeValue(root, key, name, ValueType::Binary, QString::fromLatin1(value.toBase64()));
}

bool writeDWord(Root root, const QString& key, const QString& name, quint32 value)
{
    // Widened to 64 bits so that the upper half of the range stays positive in JSON: 4294967295 is
    // stored as that number and readDWord gets it back through toInteger.
    return writeValue(root, key, name, ValueType::DWord, qint64(value));
}

bool deleteValue(Root root, const QString& key, const QString& name)
{
    return changeHive(root, [&](QJsonObject& keys, bool& changed) {
        const QString path = lookupName(normalisedKey(key));
        QJsonObject entry = keys.value(path).toObject();
        QJsonObject values = entry.value(kValues).toObject();
        // A value that is not there counts as deleted and causes no write. The key stays even when
        // its last value goes.
        if (values.contains(lookupName(name))) {
            values.remove(lookupName(name));
            entry.insert(kValues, values);
            keys.insert(path, entry);
            changed = true;
        }
        return true;
    });
}

} // namespace KVRegistry
