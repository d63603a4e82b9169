#pragma once
// Datasets on local rows for the controls, the pictures the tests look at, and the
// errors that reach the application's handler.

#include "platform/dataset/ClientDataSet.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace controls_test {

// COD_EMPL (integer), NOM_EMPL (20 characters, labelled "Nombre"), FEC_INGR (date):
// employees 1..count with Spanish names, in order.
std::unique_ptr<platform::ClientDataSet> employees(int count);

// PRI_ALER (one character) and FEC_ALER (date-time), one note per priority given, all
// with the alert date 15/03/2024.
std::unique_ptr<platform::ClientDataSet> notes(const QStringList& priorities);

// The widget as the screen shows it, after pending events ran.
QImage grabbed(QWidget& widget);
// With VARSEL_PICTURES_DIR set, the picture is also saved there as controls-<name>.png,
// for a person to look at.
void keepPicture(const QImage& picture, const QString& name);

// The messages of the errors the application's handler receives while it lives.
class CaughtErrors {
public:
    CaughtErrors();
    ~CaughtErrors();
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;

    const QStringList& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QStringList messages_;
};

} // namespace controls_test
