// Pages of servers signed by a private certificate authority (a company's own app centre, a test
// server): the web engine trusts the system's authorities only, so a page whose chain it cannot
// place is checked here against the authorities of the installation's extra file, the same file
// every https client of the suite trusts. Nothing else about the certificate is waived: only a
// chain of an unknown authority is taken, and only when it leads to one of the file's
// authorities and names the page's host, with every certificate in force and fit for a server.
#pragma once

#include <QByteArrayList>
#include <QString>

#include <functional>

class QWebEnginePage;

// Environment variable through which the portal hands its browser program the file of extra
// authorities.
inline constexpr char TrustedCaFileVariable[] = "KV_TRUSTED_CA_FILE";

namespace TrustedAuthority {

// Whether the chain (DER certificates, the server's first, then those it sent with it) leads to
// an authority of the PEM file `caFile` and is valid for `host` (a name or an IP address) now.
// False when the file is empty, missing or unreadable.
[[nodiscard]] bool ChainLeadsToExtraAuthority(const QByteArrayList& derChain, const QString& host,
                                              const QString& caFile);

// Makes the page accept the certificate of a server whose authority only `caFile()` knows (the
// file is asked for at each certificate error, so a changed setting counts); every other
// certificate error is refused as the engine would.
void TrustExtraAuthorities(QWebEnginePage* page, std::function<QString()> caFile);

} // namespace TrustedAuthority
