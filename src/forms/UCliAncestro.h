#pragma once
// The common ancestor of the suite's client forms.

#include <QWidget>

class TFrmCliAncestro : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCliAncestro(QWidget* parent = nullptr);
};
