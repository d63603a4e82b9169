#pragma once
// The suite's unit KsCmCod (TKsCmbCodigo).
// A combo box whose users choose among descriptions while the program works with codes:
// beside the items it keeps Codigos, the code at position i belonging to item i. The two
// lists are not tied together; users read Codigos at the selected position and select
// an item by finding a code's position in Codigos.

#include <QComboBox>
#include <QStringList>

class TKsCmbCodigo : public QComboBox {
    Q_OBJECT
    // By name too, for a program that drives a loaded module's form without its classes.
    Q_PROPERTY(QStringList Codigos READ Codigos)
public:
    explicit TKsCmbCodigo(QWidget* AOwner = nullptr);

    QStringList& Codigos() { return FCodigos; }
    const QStringList& Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& value) { FCodigos = value; }

private:
    QStringList FCodigos;
};
