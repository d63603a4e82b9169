/*
 * A tool button whose picture tells whether notes exist for the current record. It hooks itself
 * into the dataset's scroll and post events; each of them leads to recordChanged, which turns the
 * key field into text, asks a temporary notes form and picks the glyph. The server, user, form and
 * field name must be set before the first such event, since the query uses them as they are at
 * that moment.
 */
#include "notes/KNotas.h"

#include "data/SDCOMConnection.h"
#include "notes/UNotas.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/format/Conversions.h"
#include "resources/SuiteResources.h"

namespace {

constexpr int kButtonSize = 28;
constexpr int kPictureSize = 25;

} // namespace

TKNotas::TKNotas(QWidget* owner) : QToolButton(owner)
{
    SetGlyph(QStringLiteral("NOTAS"));
    setFixedSize(kButtonSize, kButtonSize);
    setIconSize(QSize(kPictureSize, kPictureSize));
    setAutoRaise(true);
}

void TKNotas::SetGlyph(const QString& pictureName)
{
    glyphName_ = pictureName;
    setIcon(QIcon(resources::suitePicture(pictureName, QSize(kPictureSize, kPictureSize))));
    update();
}

void TKNotas::SetServidor(SDCOMConnection* value)
{
    if (value != FServidor)
        FServidor = value;
}

void TKNotas::SetDataSet(platform::ClientDataSet* value)
{
    if (value == FDataSet)
        return;
    FDataSet = value;
    if (!value)
        return;
    // The earlier handler is copied before the slot is overwritten, then called first, so handlers
    // installed by others keep working and the glyph reflects what they did.
    for (platform::ClientDataSet::Event* event : {&value->afterScroll, &value->afterPost}) {
        platform::ClientDataSet::Event saved = *event;
        *event = [this, saved](platform::ClientDataSet& dataSet) {
            if (saved)
                saved(dataSet);
            recordChanged();
        };
    }
}

bool TKNotas::ExistenNotas()
{
    TFrmNotas notes;
    return notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, QString(), QString(), QString());
}

// Needs a dataset, which recordChanged has checked. A key of a type not listed gives an empty
// text.
QString TKNotas::keyText() const
{
    const platform::Field& field = FDataSet->fieldByName(FCampo);
    switch (field.dataType()) {
    case platform::FieldType::SmallInt:
    case platform::FieldType::Integer:
        return QString::number(field.asInteger());
    case platform::FieldType::Float:
        return platform::Variant(field.asFloat()).toString();
    case platform::FieldType::DateTime:
        return platform::dateTimeToStr(field.value().toDate());
    case platform::FieldType::String:
        return field.asString();
    default:
        return QString();
    }
}

void TKNotas::recordChanged()
{
    // With no dataset or a null key there is nothing to ask about, and the glyph stays as it was.
    if (!FDataSet || FDataSet->fieldByName(FCampo).isNull())
        return;
    const QString key = keyText();
    TFrmNotas notes(parentWidget());
    // The key is passed twice, so both key arguments name this one record.
    SetGlyph(notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, key, key) ? QStringLiteral("NOTASB")
                                                                                          : QStringLiteral("NOTAS"));
}
