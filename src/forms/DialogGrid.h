#pragma once
// What the framework's list dialogs share: a read-only grid filling the dialog, column
// widths in pixels, and the place over the middle of their owner.

#include <initializer_list>

class QDialog;
class QWidget;
class SDataSource;
class TVarselDBgrid;

// A row-selecting, read-only grid with titles over source, filling dialog.
TVarselDBgrid* addListGrid(QDialog& dialog, const char* name, SDataSource* source);
// Column by column, as many widths as there are columns.
void setColumnWidths(TVarselDBgrid& grid, std::initializer_list<int> widths);
// Over the middle of the dialog's owner; where it is when it has none.
void centreOnOwner(QDialog& dialog);
