#pragma once
// The report data module: the home of the four reports' queries, templates and exporter.

#include <QObject>
#include <QPointer>

class TDtmPsLista : public QObject {
    Q_OBJECT
public:
    explicit TDtmPsLista(QObject* parent = nullptr);
};

// The single instance, created by the host's load call before the form.
extern QPointer<TDtmPsLista> DtmPsLista;
