// Which pages may call into the portal (run functions, use the object "external"): pages of the
// portal's own scheme, and web origins the portal was configured to trust.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>

// The portal's own scheme: its pages come from the installation and are always trusted.
inline const QByteArray QuenzorSchemeName = QByteArrayLiteral("quenzor");

// Origins as "scheme://host[:port]"; replaces the list.
void SetTrustedWebOrigins(const QStringList& origins);
QStringList TrustedWebOrigins();
// Takes the list from the system configuration, [BrowsePlugin] TrustedWebOrigins (separated by
// ",", ";" or blanks; none by default).
void LoadTrustedWebOrigins();
// Whether a page at url (or an origin) is trusted.
[[nodiscard]] bool IsTrustedOrigin(const QUrl& url);
