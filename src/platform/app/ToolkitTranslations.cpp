#include "platform/app/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <array>

namespace platform {

namespace {

struct OwnText {
    const char* context;
    const char* source;
    const char16_t* spanish;
};

// What Qt's Spanish catalogue leaves in English in the dialogs the module shows: the
// kinds the file dialog lists its entries by, and its side bar's first place.
constexpr std::array<OwnText, 5> ownTexts{{
    {"QAbstractFileIconProvider", "Folder", u"Carpeta"},
    {"QAbstractFileIconProvider", "File", u"Archivo"},
    {"QAbstractFileIconProvider", "%1 File", u"Archivo %1"},
    {"QAbstractFileIconProvider", "Drive", u"Unidad"},
    {"QFileDialog", "Computer", u"Equipo"},
}};

// Qt's catalogue, and ours where it has nothing.
class SpanishToolkitTexts : public QTranslator {
public:
    bool loadCatalogue(const QString& folder) { return catalogue_.load(QStringLiteral("qtbase_es"), folder); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        const QString found = catalogue_.translate(context, sourceText, disambiguation, n);
        if (!found.isEmpty() || !context || !sourceText)
            return found;
        for (const OwnText& own : ownTexts) {
            if (qstrcmp(own.context, context) == 0 && qstrcmp(own.source, sourceText) == 0)
                return QString::fromUtf16(own.spanish);
        }
        return {};
    }
    bool isEmpty() const override { return false; }

private:
    QTranslator catalogue_;
};

} // namespace

std::unique_ptr<QTranslator> installSpanishToolkitTexts()
{
    if (!QCoreApplication::instance()) {
        qWarning("Qt's Spanish texts need a running application");
        return nullptr;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<SpanishToolkitTexts>();
    // qtbase holds the widgets' and the print dialogs' texts as well.
    if (!translator->loadCatalogue(folder)) {
        qWarning("Qt's Spanish texts (qtbase_es.qm) are not in %s; standard dialogs stay in English",
                 qUtf8Printable(folder));
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace platform
