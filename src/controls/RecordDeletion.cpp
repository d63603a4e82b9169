/*
 * Turns the answer to one Ok/Cancel question into a bool, so that callers delete only when it is
 * true.
 */
#include "controls/RecordDeletion.h"

#include "platform/app/Dialogs.h"

namespace controls {

bool confirmRecordDeletion()
{
    return platform::Dialogs::messageDlg(QStringLiteral("¿Borrar el registro?"), platform::DialogIcon::Question,
                                         platform::DialogButton::Ok | platform::DialogButton::Cancel)
        != platform::ModalResult::Cancel;
}

} // namespace controls
