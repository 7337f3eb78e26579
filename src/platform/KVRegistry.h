// Registry stand-in: a persistent key/value store with the Windows key paths. HKEY_CURRENT_USER
// lives in the user's configuration folder, readable by the user alone; HKEY_LOCAL_MACHINE under
// the installation root. Key paths and value names compare without letter case.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QString>

namespace KVRegistry {

enum class Root { CurrentUser, LocalMachine };

// Value types, numbered as the Windows registry numbers them.
enum class ValueType : quint32 { None = 0, String = 1, Binary = 3, DWord = 4 };

enum class ReadStatus {
    Ok,
    Missing,   // no such key or value
    WrongType, // the value is of another type
    Failed,    // the store cannot be read
};

// The file holding a root's keys: <config>/KVPortal/Registry/HKEY_CURRENT_USER.json (the
// configuration folder follows $XDG_CONFIG_HOME), <install>/Registry/HKEY_LOCAL_MACHINE.json.
KVRT_API QString hiveFile(Root root);

// Key paths are like "Software\Maker\Product"; leading, trailing and doubled backslashes do not
// matter.
KVRT_API bool keyExists(Root root, const QString& key);
[[nodiscard]] KVRT_API bool createKey(Root root, const QString& key);
// Deletes the key with its values and sub-keys; true when nothing of it is left.
[[nodiscard]] KVRT_API bool deleteKey(Root root, const QString& key);

KVRT_API ValueType valueType(Root root, const QString& key, const QString& name);
KVRT_API ReadStatus readString(Root root, const QString& key, const QString& name, QString& value);
KVRT_API ReadStatus readBinary(Root root, const QString& key, const QString& name,
                               QByteArray& value);
KVRT_API ReadStatus readDWord(Root root, const QString& key, const QString& name, quint32& value);

// Writers create the key when missing and replace a value of any type. Every change answers
// whether it reached the store, which may fail (a full disk, a store another user owns).
[[nodiscard]] KVRT_API bool writeString(Root root, const QString& key, const QString& name,
                                        const QString& value);
[[nodiscard]] KVRT_API bool writeBinary(Root root, const QString& key, const QString& name,
                                        const QByteArray& value);
[[nodiscard]] KVRT_API bool writeDWord(Root root, const QString& key, const QString& name,
                                       quint32 value);
// True when the value is gone (also when it never existed).
[[nodiscard]] KVRT_API bool deleteValue(Root root, const QString& key, const QString& name);

} // namespace KVRegistry
