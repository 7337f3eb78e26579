// The gathering events of cloud backup: each is a usage record handed to the environment-update
// object under the current company and the base product, with the event's title and its facts
// followed by the company's own (MAC list, taxpayer and registration numbers, area code).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace Cloud {

using EventFacts = QList<QPair<QString, QString>>;

// The title ("content") of each event of the cloud workflow; empty for an unknown name.
QString CloudEventTitle(const QString& name);
// False (with the failure in the cloud log) when the record could not be handed over.
bool GatherUsageEvent(const QString& name, const EventFacts& facts);

} // namespace Cloud
