/*
 * Holds the installed dialog factory in one function-local static, built on first use and empty
 * until set.
 */
#include "qbe/QbeDialogContract.h"

#include <utility>

namespace {

QbeDialogFactory& dialogFactory()
{
    static QbeDialogFactory factory;
    return factory;
}

} // namespace

void setQbeDialogFactory(QbeDialogFactory factory)
{
    dialogFactory() = std::move(factory);
}

const QbeDialogFactory& qbeDialogFactory()
{
    return dialogFactory();
}
