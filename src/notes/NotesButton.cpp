/*
 * Runs the tool button that opens the notes window and shows by its picture whether notes exist.
 * With a field name in FCampo it follows the bound dataset: hooks on its scroll and post events
 * lead to recordChanged, which checks the notes of the record shown. A press runs the notes window
 * modally and then repeats the check. The dataset's earlier handlers are saved, called before the
 * button's own and put back by releaseDataSet.
 */
#include "notes/NotesButton.h"

#include "data/SDCOMConnection.h"
#include "notes/NotesForm.h"
#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "resources/SuiteResources.h"

namespace {

constexpr int kButtonSize = 28;
constexpr int kPictureSize = 25;

} // namespace

TKNotas::TKNotas(QWidget* owner) : QToolButton(owner)
{
    // Starts with the "no notes" picture; nothing is asked of the server until a press or a record
    // change.
    SetGlyph(QStringLiteral("NOTAS"));
    setFixedSize(kButtonSize, kButtonSize);
    setIconSize(QSize(kPictureSize, kPictureSize));
    setAutoRaise(true);
    platform::connectGuarded(this, &QToolButton::clicked, this, [this] { Click(); });
}

TKNotas::~TKNotas() { releaseDataSet(); }

void TKNotas::SetGlyph(const QString& pictureName)
{
    glyphName_ = pictureName;
    setIcon(QIcon(resources::suitePicture(pictureName, QSize(kPictureSize, kPictureSize))));
    update();
}

void TKNotas::setGlyphFrom(bool notesExist) { SetGlyph(notesExist ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS")); }

void TKNotas::SetServidor(SDCOMConnection* value)
{
    if (value != FServidor)
        FServidor = value;
}

// Puts the saved handlers back over whatever the dataset holds at that moment. FDataSet is a
// QPointer, so a dataset already destroyed reads as null and is skipped.
void TKNotas::releaseDataSet()
{
    if (FDataSet) {
        FDataSet->afterScroll = FAfterScroll;
        FDataSet->afterPost = FAfterPost;
    }
    FAfterScroll = nullptr;
    FAfterPost = nullptr;
    FDataSet = nullptr;
}

void TKNotas::SetDataSet(platform::ClientDataSet* value)
{
    if (value == FDataSet)
        return;
    // The saved handlers have room for one dataset, so the old one is given back before the new
    // one's are taken.
    releaseDataSet();
    FDataSet = value;
    if (!value)
        return;
    FAfterScroll = value->afterScroll;
    FAfterPost = value->afterPost;
    // The hook may be copied and outlive the button: it calls in only while the button lives.
    const QPointer<TKNotas> button(this);
    for (auto [event, saved] : {std::pair{&value->afterScroll, FAfterScroll}, std::pair{&value->afterPost, FAfterPost}}) {
        *event = [button, previous = saved](platform::ClientDataSet& dataSet) {
            // The earlier handler runs even when the button is gone, so the dataset keeps its own
            // behaviour.
            if (previous)
                previous(dataSet);
            if (button)
                button->recordChanged();
        };
    }
}

bool TKNotas::ExistenNotas()
{
    TFrmNotas notes(window());
    return notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, QString(), QString(), QString());
}

// Needs a bound dataset. Notes are filed and looked up under this text, so a changed format would
// part records from the notes they already have. Types not listed give an empty key.
QString TKNotas::keyText() const
{
    const platform::Field& field = FDataSet->fieldByName(FCampo);
    switch (field.dataType()) {
    case platform::FieldType::SmallInt:
    case platform::FieldType::Integer:
        return QString::number(field.asInteger());
    case platform::FieldType::Float:
        return platform::Variant(field.asFloat()).toString();
    case platform::FieldType::Date:
        return platform::dateToStr(field.asDateTime());
    case platform::FieldType::Time:
        return platform::timeToStr(field.asDateTime());
    case platform::FieldType::DateTime:
        return platform::dateTimeToStr(field.asDateTime());
    case platform::FieldType::String:
        return field.asString();
    default:
        return QString();
    }
}

void TKNotas::Click()
{
    if (OnClick)
        OnClick();
    TFrmNotas notes(window());
    if (FCampo.isEmpty()) {
        notes.PGenerarNotas(parent(), FServidor, FUsuario, FForma, FTituloForma, QString(), QString(), QString());
        setGlyphFrom(notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, QString(), QString(), QString()));
        return;
    }
    if (!FDataSet)
        throw platform::EDatabaseError(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
    const platform::Field& field = FDataSet->fieldByName(FCampo);
    const QString fieldTitle = field.displayLabel();
    // A record without a value still opens the window for its field, with an empty value as key.
    if (field.isNull()) {
        notes.PGenerarNotas(parent(), FServidor, FUsuario, FForma, FTituloForma, FCampo, fieldTitle, QString());
        setGlyphFrom(notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, QString(), QString()));
        return;
    }
    // Taken once, before the modal window opens, so that filing and checking use the same key.
    const QString key = keyText();
    notes.PGenerarNotas(parent(), FServidor, FUsuario, FForma, FTituloForma, FCampo, fieldTitle, key);
    setGlyphFrom(notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, key, key));
}

// Costs a query for each scroll and post of the dataset. When the key field is null, the picture
// stays as it was.
void TKNotas::recordChanged()
{
    // A button without a field key follows no record.
    if (!FDataSet || FCampo.isEmpty() || FDataSet->fieldByName(FCampo).isNull())
        return;
    const QString key = keyText();
    TFrmNotas notes(window());
    setGlyphFrom(notes.PExistenNotas(parent(), FServidor, FUsuario, FForma, FCampo, key, key));
}
