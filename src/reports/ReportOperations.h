#pragma once
// The report operations as the selection form's Accept runs them; the report data module
// implements them, so the form's Accept needs nothing else of the module.

// What Accept asks of the report data module: each operation prints (previews) or
// exports the report of its name from its query, and closes that query when done.
class ReportOperations {
public:
    virtual void imprimirPlanta() = 0;
    virtual void imprimirPpalPlanta() = 0;
    virtual void imprimirContratos() = 0;
    virtual void imprimirEncargos() = 0;
    virtual void exportarPlanta() = 0;
    virtual void exportarPpalPlanta() = 0;
    virtual void exportarContratos() = 0;
    virtual void exportarEncargos() = 0;

    virtual ~ReportOperations() = default;
};
