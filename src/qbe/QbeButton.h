#pragma once
// The suite's unit KDBQBE (TKSDBQbe).
// The query-by-example button: it gives a form query by example over one client dataset.
// The dataset's command text as the form wrote it is the base command text; every query
// rebuilds the command text from it, a company clause and the criteria text of the
// dialog, lets the owner set the parameters, and reopens the dataset.

#include "platform/dataset/ClientDataSet.h"
#include "qbe/QbeCriteria.h"
#include "qbe/QbeDialogContract.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

// The criterion of a field carried from one field list to the next.
class TValorCampo {
public:
    QString VAL_CAMP;
};

class TKSDBQbe : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(bool PermiteFiltro READ PermiteFiltro WRITE SetPermiteFiltro)
    Q_PROPERTY(QString FormatoFecha READ FormatoFecha WRITE SetFormatoFecha)
    Q_PROPERTY(platform::ClientDataSet* Dataset READ Dataset WRITE SetDataset)
    Q_PROPERTY(bool Refrescar READ Refrescar WRITE SetRefrescar)
    Q_PROPERTY(bool Restingir READ Restingir WRITE SetRestingir)
    Q_PROPERTY(bool PregTodo READ PregTodo WRITE SetPregTodo)
    Q_PROPERTY(bool SQLUpperCase READ SQLUpperCase WRITE SetSQLUpperCase)
    Q_PROPERTY(QStringList ExcluirCampos READ ExcluirCampos WRITE SetExcluirCampos)

public:
    using TSetupParametros = std::function<void()>;

    // AOwner is the form: it owns the button and every dialog of its clicks.
    explicit TKSDBQbe(QWidget* AOwner = nullptr);

    // Published properties.
    bool PermiteFiltro() const { return FPermiteFiltro; }
    void SetPermiteFiltro(bool value) { FPermiteFiltro = value; }
    QString FormatoFecha() const { return FFormatoFecha; }
    void SetFormatoFecha(const QString& value) { FFormatoFecha = value; }
    // Without a dataset, queries and clicks do nothing.
    platform::ClientDataSet* Dataset() const { return FDataSet; }
    void SetDataset(platform::ClientDataSet* value) { FDataSet = value; }
    // Analyse the base text again at every query, and offer COD_EMPR in the dialog.
    bool Refrescar() const { return FRefrescar; }
    void SetRefrescar(bool value) { FRefrescar = value; }
    // Spelled as the suite spells it: the dialog refuses an empty criteria grid.
    bool Restingir() const { return FRestringir; }
    void SetRestingir(bool value) { FRestringir = value; }
    bool PregTodo() const { return FPregTodo; }
    void SetPregTodo(bool value) { FPregTodo = value; }
    // Kept for form files; nothing reads it.
    bool SQLUpperCase() const { return FSQLUpperCase; }
    void SetSQLUpperCase(bool value) { FSQLUpperCase = value; }
    // Field names never offered in the dialog.
    QStringList ExcluirCampos() const { return FCamposExcluir; }
    void SetExcluirCampos(const QStringList& value) { FCamposExcluir = value; }
    // Called once per query, before the criteria are added and the dataset opens, so
    // that the owner sets the query's parameters.
    const TSetupParametros& OnSetupParametros() const { return FOnSetupParametros; }
    void SetOnSetupParametros(TSetupParametros handler) { FOnSetupParametros = std::move(handler); }

    // The owner's click handler: runs first at every click.
    std::function<void()> OnClick;

    // Read as a flag: 0 when the base command text has no WHERE clause.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool value) { setAutoRaise(value); }
    QWidget* Owner() const { return FOwner; }

    // The company of the company clause; empty or "0" writes none.
    QString FCodEmpr;

    // Captures the dataset's command text as the base command text; call once, after the
    // dataset is set and before the first query.
    void Inicializar(bool Auditor);
    // Base text + company clause + pStConsulta, then reopens the dataset. A database error
    // comes back as an exception whose message adds the failing command text.
    void Kquery(const QString& pStConsulta);
    // The same, filtering further by contract and employee columns (see qbe::JoinQuery).
    void KqueryJoin(const QString& pStConsulta);
    // The user's click: the field list, the dialog, the query.
    void Click();

    // The message of the last query that failed.
    const QString& MensajeError() const { return FMensajeError; }

private:
    void CapturarTextoBase();
    void AnalizarSQL(const QString& commandText);
    void CargarCampos();
    bool Ofrecido(const platform::Field& field) const;
    bool TieneNroCont() const;
    QString ClausulaEmpresa() const;
    void AbrirDataset();

    QPointer<QWidget> FOwner;
    QPointer<platform::ClientDataSet> FDataSet;
    QStringList FSQLOrig;
    QStringList FCampos;
    std::vector<TArCampos> gArCampos;
    QString GStTabEmpr;
    bool FExJoin = false;
    bool FExAlias = false;
    bool FAuditor = false;
    bool FInicializo = false;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    QString FMensajeError;
    QString FStValorIndicador;
    qbe::AdditionalFilterValues FFiltrosAdicionales;
    bool FBoFiltroAdicionalContr = false;
    bool FBoFiltroAdicionalEmple = false;
    int FTag = 0;

    QString FFormatoFecha;
    bool FPermiteFiltro = false;
    bool FRefrescar = false;
    bool FRestringir = false;
    bool FPregTodo = false;
    bool FSQLUpperCase = false;
    QStringList FCamposExcluir;
    TSetupParametros FOnSetupParametros;
};
