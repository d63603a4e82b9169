#pragma once
// The providers of the report application server, by the names the module's datasets use.

#include "session/HeldLookups.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace server {

struct ProviderDefinition {
    QString name;
    // Empty: the provider runs the command text the client sends. Otherwise the
    // provider's own query, which ignores any command text.
    QString serverSql;
    // Tables a statement of this provider may change; empty for reading providers.
    QStringList writableTables;
    // The table apply-updates writes; empty when the provider takes no updates.
    QString updateTable;
    // Set for the list form of a held look-up (see HeldLookups.h): the look-up it answers
    // for many identifications at once. It reads only, as the single form.
    const HeldLookup* keyList = nullptr;
    // Set where only some statements on writableTables are allowed: whether the client's
    // text is one of them.
    bool (*acceptsChange)(const QString& suiteSql) = nullptr;
    // Reads what the users have just written (notes, counters) and therefore on the primary
    // database even where the others read on a standby: a user sees his own saved note.
    // Every provider that writes reads there too.
    bool readsFreshRows = false;

    bool readsOnPrimary() const { return readsFreshRows || !writableTables.isEmpty() || !updateTable.isEmpty(); }
};

// Providers are matched by exact name, as the server's provider list matches them.
std::optional<ProviderDefinition> findProvider(const QString& name);

} // namespace server
