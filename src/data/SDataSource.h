#pragma once
// The data source class of the module: the toolkit's data source with a reference to the
// navigator bar that form files pair with it. The reference has no behaviour of its own.

#include "platform/dataset/DataSource.h"

#include <QPointer>
#include <QWidget>

class SDataSource : public platform::DataSource {
    Q_OBJECT
public:
    explicit SDataSource(QObject* parent = nullptr);

    // Published. Cleared when the navigator is destroyed.
    QWidget* SNavigator() const { return FSNavigator; }
    void SetSNavigator(QWidget* navigator) { FSNavigator = navigator; }

private:
    QPointer<QWidget> FSNavigator;
};
