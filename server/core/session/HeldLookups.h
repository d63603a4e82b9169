#pragma once
// The look-ups whose query the server holds, keyed by one employee identification. Each
// has two forms, built from the same parts so that the rule lives in one place: the
// single form takes the identification in PFLCOD_EMPL; the list form takes many in
// PLSCOD_EMPL and answers, for each of them, the rows the single form gives, so that a
// client asks once for all the rows of a report instead of once per row.

#include "platform/com/DataPacket.h"

#include <QString>

namespace server {

class Backend;

struct HeldLookup {
    QString columns;    // the result columns
    QString from;       // the tables
    QString conditions; // every condition but the one on the key
    QString key;        // the column the identification is compared with
    QString ordering;   // the order of one key's rows; empty when it has one row at most
};

// The most identifications one request of a list form may carry.
constexpr int kMaxLookupKeys = 10000;

// The statement of the single form.
QString singleKeySql(const HeldLookup& lookup);

// The list form: PLSCOD_EMPL holds the identifications as decimal numbers separated by
// commas, or "*" alone for every identification the look-up finds (cheaper when few of
// many keys have an answer); the other parameters are those of the single form. The answer's first column,
// BUS_EMPL, is the identification each row answers for; then come the single form's
// columns. The rows of one identification come together, in the single form's order.
// A list that is no list of numbers, or longer than kMaxLookupKeys, is refused with
// platform::EDatabaseError. Runs through the backend's reading path, as the single form.
platform::DataPacket answerForKeys(const HeldLookup& lookup, const platform::ProviderRequest& request, Backend& backend,
                                   const QString& shortDateFormat);

} // namespace server
