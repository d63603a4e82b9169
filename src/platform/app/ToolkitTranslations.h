#pragma once
// Qt's own texts - the standard buttons, the file and print dialogs - come from its
// translation catalogues, not from us. The suite speaks Spanish whatever the desktop's
// language, so those catalogues are loaded in Spanish from where the system keeps them.

#include <QTranslator>

#include <memory>

namespace platform {

// Installs Qt's Spanish catalogue into the running application, with the few texts of
// its dialogs the catalogue leaves in English. The translator stays
// installed for as long as the returned object lives; null (with a warning) when there
// is no application yet or the catalogue is not installed.
std::unique_ptr<QTranslator> installSpanishToolkitTexts();

} // namespace platform
