#pragma once
// The notes button every process form carries: its picture says whether notes exist for
// the form (or, bound to a field of a dataset, for the record shown).

#include "data/SDCOMConnection.h"
#include "platform/dataset/ClientDataSet.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>

class TKNotas : public QToolButton {
    Q_OBJECT
public:
    explicit TKNotas(QWidget* owner = nullptr);
    // Gives the bound dataset back the handlers it had.
    ~TKNotas() override;

    platform::ClientDataSet* DataSet() const { return FDataSet; }
    // Hooks the button into the dataset's after-scroll and after-post events, keeping the
    // handlers it had; a dataset the button lets go of gets its own handlers back.
    void SetDataSet(platform::ClientDataSet* value);
    QString TituloForma() const { return FTituloForma; }
    void SetTituloForma(const QString& value) { FTituloForma = value; }
    QString Forma() const { return FForma; }
    void SetForma(const QString& value) { FForma = value; }
    QString Campo() const { return FCampo; }
    void SetCampo(const QString& value) { FCampo = value; }
    QString Usuario() const { return FUsuario; }
    void SetUsuario(const QString& value) { FUsuario = value; }
    SDCOMConnection* Servidor() const { return FServidor; }
    void SetServidor(SDCOMConnection* value);

    // Form-level notes of the form key for the user; Campo plays no part.
    bool ExistenNotas();

    // "NOTAS" (no notes) or "NOTASB" (notes exist).
    void SetGlyph(const QString& pictureName);
    const QString& glyphName() const { return glyphName_; }

    // The current record's value of the field Campo as the notes file it.
    QString keyText() const;

    // The press: OnClick first, then the notes window of the keys, then the picture from
    // a fresh check.
    void Click();
    // The form's handler of the press.
    std::function<void()> OnClick;

private:
    void recordChanged();
    void releaseDataSet();
    void setGlyphFrom(bool notesExist);

    QPointer<platform::ClientDataSet> FDataSet;
    QString FTituloForma;
    QString FForma;
    QString FCampo;
    QString FUsuario;
    QPointer<SDCOMConnection> FServidor;
    platform::ClientDataSet::Event FAfterScroll;
    platform::ClientDataSet::Event FAfterPost;
    QString glyphName_;
};
