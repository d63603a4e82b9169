#pragma once
// The dataset class of every query of the module: the toolkit's client dataset with its
// SQL also kept as a list of lines (as form files store it), every post and delete sent
// to the server at once, and one fixed way of handling the rows the server refuses.
// Company filters, criteria and orderings are written into the command text by whoever
// composes it, never by the dataset.

#include "data/LineList.h"
#include "platform/dataset/ClientDataSet.h"

#include <QString>
#include <QStringList>

class SClientDataSet : public platform::ClientDataSet {
    Q_OBJECT
public:
    explicit SClientDataSet(QObject* parent = nullptr);

    // Published properties, in the order form files store them.
    bool AutoApply() const { return FAutoApply; }
    void SetAutoApply(bool value) { FAutoApply = value; }
    // Company, Criteria and SortCriteria are only read from form files: writing them
    // changes nothing, so they always read 0 and empty.
    qint32 Company() const { return FCompany; }
    void SetCompany(qint32) {}
    QString Criteria() const { return FCriteria; }
    void SetCriteria(const QString&) {}
    QString SortCriteria() const { return FSortCriteria; }
    void SetSortCriteria(const QString&) {}
    QString SMainTable() const { return FSMainTable; }
    void SetSMainTable(const QString& value) { FSMainTable = value; }
    bool SAuditFields() const { return FSAuditFields; }
    void SetSAuditFields(bool value) { FSAuditFields = value; }
    bool DebugMode() const { return FDebugMode; }
    void SetDebugMode(bool value) { FDebugMode = value; }
    // Changing the list directly also sets the command text to its text.
    LineList& SQL() { return FSQL; }
    const LineList& SQL() const { return FSQL; }
    void SetSQL(const QStringList& lines);

    // Also keeps the SQL lines equal to the text.
    void setCommandText(const QString& text) override;
    // The form loader calls it once every property has been read.
    void loaded();

    // Posts, then sends the change log to the server unless AutoApply is off.
    void post() override;
    // With AutoApply on: runs once a post or delete has reached the server (also when it
    // changed nothing there), never when the server refused it.
    Event afterAutoApply;

    // Reconcile handlers for onReconcileError. VarselReconcileError raises the refusal as
    // a database error; DorvanReconcileError, the default, lets the user decide in the
    // standard reconcile dialog and, unless the change is cancelled, returns to editing.
    [[noreturn]] static platform::ReconcileAction VarselReconcileError(platform::ClientDataSet& dataSet,
                                                                       const platform::ReconcileError& error,
                                                                       platform::UpdateKind updateKind);
    static platform::ReconcileAction DorvanReconcileError(platform::ClientDataSet& dataSet,
                                                          const platform::ReconcileError& error,
                                                          platform::UpdateKind updateKind);

protected:
    void internalDelete() override;

private:
    void applyAutomatically();

    bool FAutoApply = true;
    QString FSMainTable;
    LineList FSQL;
    qint32 FCompany = 0;
    QString FCriteria;
    // Carried as the suite declares the class; this module never reads them.
    QString FCriteriaCR;
    QString FSUser;
    QString FSortCriteria;
    bool FSAuditFields = false;
    bool FDebugMode = false;
};
