#pragma once
// What the query-by-example button and its dialog know of each other: the call the
// button hands to the dialog and reads back, the dialog as the button runs it, and the
// factory the module's dialog is installed through. The button reaches the dialog only
// through this unit, and the dialog never sees the button.

#include "qbe/QbeCriteria.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What the button hands to the query-by-example dialog and reads back, in the order of
// the dialog's arguments. The members marked "in and out" are taken back only when the
// user accepted.
struct QbeDialogCall {
    // The base text's FROM part mentions BI_EMPLE, NM_CONTR.
    bool FBoBiEmple = false;
    bool FBoNmContr = false;
    bool PermiteFiltro = false;
    // The main table name or alias (at most 255 characters).
    QString FStTabla;
    // In and out: the additional filters, their flags and the status letters.
    bool FBoFiltroAdicionalContr = false;
    bool FBoFiltroAdicionalEmple = false;
    qbe::AdditionalFilterValues FiltrosAdicionales;
    QString FStValorIndicador;
    // The fields offered; on acceptance the dialog writes each row's criterion into its
    // record's lStValoCampo.
    std::vector<TArCampos>& gArCampos;
    // The criteria text must open the WHERE clause itself.
    bool AbreWhere = false;
    // The dialog appends the criteria text it builds (qbe::criteriaText).
    QString Criterios;
    bool Restingir = false;
    bool PregTodo = false;
    QString FormatoFecha;
};

// The query-by-example dialog as the button runs it.
class QbeDialog {
public:
    virtual ~QbeDialog() = default;
    // True when the user accepted; on false neither the criteria text nor the field
    // list's criteria have changed.
    virtual bool FboGn_LlamarQBE(QbeDialogCall& call) = 0;
};

// Creates the dialog of one click, owned by the button's owner.
using QbeDialogFactory = std::function<std::unique_ptr<QbeDialog>(QWidget* owner)>;

// The dialog the clicks run. Without one a click runs only the owner's OnClick.
void setQbeDialogFactory(QbeDialogFactory factory);
const QbeDialogFactory& qbeDialogFactory();
