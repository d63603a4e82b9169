/*
 * Gives a list dialog one grid that fills it, created as the dialog's child and so deleted with
 * it, and supplies the column sizing and the placement that a dialog applies when it is shown.
 */
#include "forms/DialogGrid.h"

#include "controls/StripedGrid.h"
#include "data/SDataSource.h"

#include <QDialog>
#include <QHeaderView>
#include <QVBoxLayout>

TVarselDBgrid* addListGrid(QDialog& dialog, const char* name, SDataSource* source)
{
    auto* grid = new TVarselDBgrid(&dialog);
    grid->setObjectName(QString::fromLatin1(name));
    using Grid = TVarselDBgrid;
    grid->SetOptions({Grid::dgTitles, Grid::dgIndicator, Grid::dgColumnResize, Grid::dgColLines, Grid::dgRowLines,
                      Grid::dgRowSelect});
    grid->SetDataSource(source);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

void setColumnWidths(TVarselDBgrid& grid, std::initializer_list<int> widths)
{
    QHeaderView& titles = *grid.horizontalHeader();
    int column = 0;
    for (const int width : widths) {
        // Surplus widths are dropped: with two columns, {76, 412, 96} sets 76 and 412. A grid
        // without columns is left as it is.
        if (column >= titles.count())
            break;
        titles.resizeSection(column++, width);
    }
}

void centreOnOwner(QDialog& dialog)
{
    if (const QWidget* owner = dialog.parentWidget())
        dialog.move(owner->mapToGlobal(owner->rect().center()) - dialog.rect().center());
}
