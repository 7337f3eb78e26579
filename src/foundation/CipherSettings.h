// Keys of the suite's ciphers as settings of the system configuration (section "Crypt" of
// KVCommon.ini). Each default is the built-in value, so data written with it stays readable.
#pragma once

#include <QString>

namespace CipherSettings {

// "CfgFileKey": the key of the encrypted configuration files and view files.
QString ConfigFileKey();
// "StrCryptBaseKey": the base key of the printable string cipher, modulo 65536.
quint16 StringCipherBaseKey();
// "RegCryptKeyByte" / "RegCryptIVByte": the bytes that filled the key and the vector of
// encrypted registry values written before the user had a secret of their own; used only to
// read such values.
quint8 RegistryKeyByte();
quint8 RegistryIVByte();
// "ProxyFileKey": the key of the proxy password in the common proxy.ini other programs share.
QString ProxyFileKey();
// "LoginTokenKey": the key of the login tokens other programs hand to the portal.
QString LoginTokenKey();

} // namespace CipherSettings
