#pragma once
// The suite's unit KsFecha (TKsFecha).
// The suite's date picker: a small flat button beside a date entry that opens the
// calendar window. Unbound, it keeps the chosen date in Fecha and tells the form, which
// copies the date where it wants it; bound to a field of a dataset, it also writes the
// date into that field.

#include "platform/dataset/DataSource.h"

#include <QDate>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>

class TKsFecha : public QToolButton {
    Q_OBJECT
public:
    explicit TKsFecha(QWidget* AOwner = nullptr);
    ~TKsFecha() override;

    // The calendar's starting date when unbound; after the calendar closed, the date
    // chosen in the short date format, or UnknownDate when it was cancelled.
    QString Fecha() const { return FFecha; }
    void SetFecha(const QString& value) { FFecha = value; }
    // The date the calendar last closed on, invalid when it was cancelled: for a form that
    // writes the date in a format of its own, which the short date format may not read back.
    QDate chosenDate() const { return chosenDate_; }
    // The linked field; the link lets go of a data source that is destroyed.
    QString DatField() const;
    void SetDatField(const QString& value);
    platform::DataSource* DataSource() const;
    void SetDataSource(platform::DataSource* value);

    // What a press does: the calendar, the linked field, then OnClick. Forms that want a
    // date without a press (a hidden picker) call it themselves; errors reach the caller.
    void Click();

    // The form's handler, raised once the calendar closed.
    std::function<void(TKsFecha&)> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A flat button shows no frame of its own: with the focus it is drawn with a focus
    // rectangle, so that someone moving with Tab sees where they are.
    void paintEvent(QPaintEvent* event) override;

private:
    QString startingDate() const;
    void writeToField(const QString& date);

    QString FFecha;
    QDate chosenDate_;
    std::unique_ptr<platform::FieldDataLink> FDataLink;
};
