/*
 * Loads Qt's Spanish catalogue into a translator and hands it to the running application, giving
 * up with null at the first step that fails.
 */
#include "platform/app/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace platform {

std::unique_ptr<QTranslator> installSpanishToolkitTexts()
{
    if (!QCoreApplication::instance()) {
        qWarning("Qt's Spanish texts need a running application");
        return nullptr;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the widgets' and the print dialogs' texts as well.
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        qWarning("Qt's Spanish texts (qtbase_es.qm) are not in %s; standard dialogs stay in English",
                 qUtf8Printable(folder));
        return nullptr;
    }
    // The application takes no ownership here; destroying the translator removes it again, so the
    // caller has to keep the result.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace platform
