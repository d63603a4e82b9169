// The suite's unit KDBQBE (TKSDBQbe): the query-by-example button.
#include "qbe/QbeButton.h"

#include "data/LineList.h"
#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/errors/errors.h"
#include "resources/SuiteResources.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

namespace {

// A speed button's glyph: a picture twice as wide as high holds the normal image on the
// left and the disabled one on the right; any other picture is the normal image alone.
// A missing picture leaves the button without a glyph.
QIcon glyphOf(const QString& pictureName)
{
    const QPixmap picture = resources::suitePicture(pictureName);
    if (picture.isNull())
        return {};
    QIcon glyph;
    if (picture.width() >= 2 * picture.height()) {
        // A 56 by 28 picture gives two 28 by 28 images, while one of 40 by 28 is taken whole. With
        // an odd width the last column is dropped.
        const int half = picture.width() / 2;
        glyph.addPixmap(picture.copy(0, 0, half, picture.height()), QIcon::Normal);
        glyph.addPixmap(picture.copy(half, 0, half, picture.height()), QIcon::Disabled);
    } else {
        glyph.addPixmap(picture);
    }
    return glyph;
}

// Every type without a case of its own becomes "I", not only the integers; holdsNumbersOnly tells
// separately whether the field is numeric.
QString fieldTypeLetter(platform::FieldType type)
{
    switch (type) {
    case platform::FieldType::String:
        return QStringLiteral("S");
    case platform::FieldType::Date:
    case platform::FieldType::DateTime:
        return QStringLiteral("D");
    default:
        return QStringLiteral("I");
    }
}

bool holdsNumbersOnly(platform::FieldType type)
{
    switch (type) {
    case platform::FieldType::SmallInt:
    case platform::FieldType::Integer:
    case platform::FieldType::LargeInt:
    case platform::FieldType::Float:
    case platform::FieldType::Currency:
        return true;
    default:
        return false;
    }
}

// The comparison is case-sensitive, so the caller must pass the name already in upper case.
bool isAuditColumn(const QString& upperName)
{
    return upperName == u"ACT_USUA" || upperName == u"ACT_HORA" || upperName == u"ACT_ESTA";
}

} // namespace

TKSDBQbe::TKSDBQbe(QWidget* AOwner)
    : QToolButton(AOwner), FOwner(AOwner)
{
    resize(28, 28);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(glyphOf(QStringLiteral("QBE")));
    setToolTip(QStringLiteral("Query By Example"));
    // Nothing may be thrown through the event loop: a failing query reaches the
    // application's error handler.
    platform::connectGuarded(this, &QToolButton::clicked, this,
            [this] { Click(); });
}

// The join and alias flags must be cleared before the capture, because AnalizarSQL only ever adds
// to them.
void TKSDBQbe::Inicializar(bool Auditor)
{
    FAuditor = Auditor;
    FExJoin = false;
    FExAlias = false;
    CapturarTextoBase();
}

void TKSDBQbe::CapturarTextoBase()
{
    const QString commandText = FDataSet ? FDataSet->commandText() : QString();
    // With FRefrescar set, the analysis is left to Kquery and KqueryJoin, which repeat it on the
    // base text at each query.
    if (!FRefrescar)
        AnalizarSQL(commandText);
    if (FDataSet)
        FSQLOrig = QStringList{commandText};
    // Click captures only while this is false; otherwise a command text already extended by a
    // query would be taken as the base, and its clauses would pile up.
    FInicializo = true;
}

void TKSDBQbe::AnalizarSQL(const QString& commandText)
{
    const qbe::BaseTextAnalysis analysis = qbe::analyseBaseText(commandText);
    GStTabEmpr = analysis.mainTable;
    FBoBiEmple = analysis.mentionsBiEmple;
    FBoNmContr = analysis.mentionsNmContr;
    // Once seen, a join or an alias stays until the next Inicializar.
    FExJoin = FExJoin || analysis.join;
    FExAlias = FExAlias || analysis.hasAlias;
    // CargarCampos reads this list by field position, so it is replaced together with the analysis
    // it belongs to.
    if (FExJoin)
        FCampos = analysis.selectItems;
}

// Decides whether a field enters the dialog's list. COD_EMPR needs FRefrescar and the audit
// columns need FAuditor, while ADJ_GUID is refused in every mode. The field's name is trimmed
// before the search in the exclusion list, but the entries of that list are not.
bool TKSDBQbe::Ofrecido(const platform::Field& field) const
{
    const QString upperName = field.fieldName().toUpper();
    const QString name = field.fieldName().trimmed();
    return (FRefrescar || upperName != u"COD_EMPR") && field.fieldKind() == platform::FieldKind::Data
        && field.visible() && upperName != u"ADJ_GUID"
        && !FCamposExcluir.contains(name, Qt::CaseInsensitive) && (FAuditor || !isAuditColumn(upperName));
}

// Rebuilds gArCampos from the dataset's present fields, carrying over the criteria already
// written. It uses FDataSet unchecked, so the caller must make sure there is one, as Click does.
void TKSDBQbe::CargarCampos()
{
    // CAS_CONT is offered exactly when the dataset shows it, whatever the owner listed.
    const platform::Field* casCont = FDataSet->findField(QStringLiteral("CAS_CONT"));
    const auto listed = std::find_if(FCamposExcluir.begin(), FCamposExcluir.end(), [](const QString& name) {
        return name.compare(QStringLiteral("CAS_CONT"), Qt::CaseInsensitive) == 0;
    });
    if (casCont && casCont->visible()) {
        if (listed != FCamposExcluir.end())
            FCamposExcluir.erase(listed);
    } else if (listed == FCamposExcluir.end()) {
        // The change is made in the property's own list, so ExcluirCampos() shows it afterwards.
        FCamposExcluir << QStringLiteral("CAS_CONT");
    }

    // The criteria of the old list come back under the field's own name; in join queries
    // the column names carry the table's alias in front.
    QHash<QString, TValorCampo> valores;
    for (const TArCampos& campo : gArCampos) {
        const QString criterio = campo.lStValoCampo.trimmed();
        if (criterio.isEmpty())
            continue;
        const qsizetype dot = campo.lStNombCampo.indexOf(u'.');
        // In join or alias mode "T.NRO_CONT" was stored, and the eight characters after the dot
        // give the key NRO_CONT.
        const QString key = dot < 0 ? campo.lStNombCampo : campo.lStNombCampo.mid(dot + 1, 8);
        // When two entries share a key, the later criterion replaces the earlier one.
        valores.insert(key.trimmed().toUpper(), TValorCampo{criterio});
    }
    // The old list may be emptied only now that its criteria have been saved in the hash.
    gArCampos.clear();

    const std::vector<platform::Field*> fields = FDataSet->fields();
    // The position counts skipped fields too, which keeps it in step with FCampos: if field 0 is
    // not offered, field 1 still takes the second select item.
    for (std::size_t position = 0; position < fields.size(); ++position) {
        const platform::Field& field = *fields[position];
        if (!Ofrecido(field))
            continue;
        TArCampos campo;
        if (FExJoin) {
            // The select list names the columns in field order.
            if (position >= static_cast<std::size_t>(FCampos.size()))
                throw platform::EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(position));
            campo.lStNombCampo = FCampos[static_cast<qsizetype>(position)];
        } else if (FExAlias) {
            campo.lStNombCampo = GStTabEmpr + u'.' + field.fieldName();
        } else {
            campo.lStNombCampo = field.fieldName();
        }
        campo.lStTipoCampo = fieldTypeLetter(field.dataType());
        campo.numeric = holdsNumbersOnly(field.dataType());
        // A field without an earlier criterion gets a default TValorCampo, hence an empty text.
        campo.lStValoCampo = valores.value(field.fieldName().toUpper()).VAL_CAMP;
        campo.lStDescCampo = field.displayLabel();
        gArCampos.push_back(std::move(campo));
    }
}

// Runs the owner's handler, then the dialog, then one query. The dataset is checked after the
// handler, so one that the handler assigns is used in the same click.
void TKSDBQbe::Click()
{
    if (OnClick)
        OnClick();
    if (!FDataSet)
        return;
    // Covers a form that never called Inicializar; FAuditor is then still false, so the audit
    // columns stay hidden.
    if (!FInicializo)
        CapturarTextoBase();
    const QbeDialogFactory& factory = qbeDialogFactory();
    if (!factory)
        return;

    const QString code = FCodEmpr.trimmed();
    const std::unique_ptr<QbeDialog> dialog = factory(Owner());
    if (!dialog)
        return;
    CargarCampos();
    // AbreWhere is true only when nothing has opened a WHERE yet. With FTag 0, company "12" makes
    // ClausulaEmpresa write the WHERE, so it is false; company "0" or none writes no clause, so it
    // is true. With any other FTag the base text already has its WHERE.
    QbeDialogCall call{
        .FBoBiEmple = FBoBiEmple,
        .FBoNmContr = FBoNmContr,
        .PermiteFiltro = FPermiteFiltro,
        .FStTabla = GStTabEmpr.left(255),
        .FBoFiltroAdicionalContr = FBoFiltroAdicionalContr,
        .FBoFiltroAdicionalEmple = FBoFiltroAdicionalEmple,
        .FiltrosAdicionales = FFiltrosAdicionales,
        .FStValorIndicador = FStValorIndicador,
        .gArCampos = gArCampos,
        .AbreWhere = (code.isEmpty() || code == u"0") && FTag == 0,
        .Criterios = {},
        .Restingir = FRestringir,
        .PregTodo = FPregTodo,
        .FormatoFecha = FFormatoFecha,
    };
    // A refused dialog ends here, before the filters are copied back, so the additional filters of
    // the previous query stay in force and the dataset is not reopened.
    if (!dialog->FboGn_LlamarQBE(call))
        return;
    FBoFiltroAdicionalContr = call.FBoFiltroAdicionalContr;
    FBoFiltroAdicionalEmple = call.FBoFiltroAdicionalEmple;
    FFiltrosAdicionales = call.FiltrosAdicionales;
    FStValorIndicador = call.FStValorIndicador.left(255);
    // One additional filter is enough to take the join route; otherwise the base text is extended
    // directly.
    if (FBoFiltroAdicionalContr || FBoFiltroAdicionalEmple || !FStValorIndicador.isEmpty())
        KqueryJoin(call.Criterios);
    else
        Kquery(call.Criterios);
}

QString TKSDBQbe::ClausulaEmpresa() const
{
    const QString code = FCodEmpr.trimmed();
    if (code.isEmpty() || code == u"0")
        return {};
    const QString column =
        FExJoin || FExAlias ? GStTabEmpr + QStringLiteral(".COD_EMPR = ") : QStringLiteral("COD_EMPR = ");
    // With company " 12 " and FTag 0 the result is " WHERE COD_EMPR = 12"; with an alias, main
    // table T and FTag 1 it is " AND T.COD_EMPR = 12". The leading space matters, since Kquery
    // appends the clause to trimmed text.
    return (QString(FTag == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + column + code).toUpper();
}

// Starts again from the base text at each call, so criteria do not accumulate. pStConsulta is
// joined to trimmed text without a separator and must bring its own leading space.
void TKSDBQbe::Kquery(const QString& pStConsulta)
{
    if (!FDataSet)
        return;
    FDataSet->close();
    FDataSet->setCommandText(QString());
    FDataSet->setCommandText(LineList::textOf(FSQLOrig));
    // Must come before ClausulaEmpresa, which reads the main table and the flags set here.
    if (FRefrescar)
        AnalizarSQL(FDataSet->commandText());
    const QString clause = ClausulaEmpresa();
    if (!clause.isEmpty())
        FDataSet->setCommandText(FDataSet->commandText().trimmed() + clause);
    if (FOnSetupParametros)
        FOnSetupParametros();
    // The command text is read again after the handler, so any change the handler made to it is
    // kept.
    FDataSet->setCommandText(FDataSet->commandText().trimmed() + pStConsulta);
    AbrirDataset();
}

bool TKSDBQbe::TieneNroCont() const
{
    // Matches part of the name, so a column with an alias in front counts too. It looks at the
    // list of the last CargarCampos; an empty list answers false.
    return std::any_of(gArCampos.begin(), gArCampos.end(), [](const TArCampos& campo) {
        return campo.lStNombCampo.toUpper().contains(QStringLiteral("NRO_CONT"));
    });
}

// Unlike Kquery it does not call ClausulaEmpresa: the company code and the tag go to
// qbe::JoinQuery with the other filters.
void TKSDBQbe::KqueryJoin(const QString& pStConsulta)
{
    if (!FDataSet)
        return;
    const QString baseText = LineList::textOf(FSQLOrig);
    // The main table must come from the base text: the command text is emptied below.
    if (FRefrescar)
        AnalizarSQL(baseText);
    // Built before the dataset is touched: a base text outside join mode's form is
    // refused with the dataset as it was.
    const qbe::JoinQuery join({
        .baseText = baseText,
        .mainTable = GStTabEmpr,
        .companyCode = FCodEmpr,
        .tag = FTag,
        .contractFilters = FBoFiltroAdicionalContr,
        .employeeFilters = FBoFiltroAdicionalEmple,
        .values = FFiltrosAdicionales,
        .statusLetters = FStValorIndicador,
        .contractLevel = TieneNroCont(),
        .datasetHasCompanyColumn = FDataSet->findField(QStringLiteral("COD_EMPR")) != nullptr,
    });
    FDataSet->close();
    FDataSet->setCommandText(QString());
    FDataSet->setCommandText(join.selectText());
    if (FOnSetupParametros)
        FOnSetupParametros();
    // The criteria are added to the text as the handler left it, not to the earlier selectText().
    FDataSet->setCommandText(join.withCriteria(FDataSet->commandText(), pStConsulta));
    AbrirDataset();
}

void TKSDBQbe::AbrirDataset()
{
    try {
        FDataSet->open();
    } catch (const platform::EDatabaseError& error) {
        // Stored before the throw so that MensajeError() can still give it later; a successful
        // query does not clear it. Exceptions of other types pass through unchanged.
        FMensajeError = error.message() + QStringLiteral("\rCriterio de Busqueda :\r") + FDataSet->commandText();
        // The clerk reads what to do; the engine's words and the statement are there to open.
        throw platform::Exception(QStringLiteral("La base de datos no aceptó la consulta con los criterios escritos. "
                                                 "Revise los valores de la búsqueda y vuelva a intentarlo."),
                                  FMensajeError);
    }
}
