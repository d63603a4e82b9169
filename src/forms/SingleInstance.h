#pragma once
// The suite's unit PBJustOne (TPBJustOne).
// The suite's single-instance guard: a program whose main window is already open twice
// brings the older one forward and stops. A module loaded into the host has no main
// window of its own, so here the guard finds nothing to compare and never acts.

#include <QObject>

class QWidget;

class TPBJustOne : public QObject {
    Q_OBJECT
public:
    // applicationWindow: the program's own main window; none inside a host.
    explicit TPBJustOne(QObject* owner, QWidget* applicationWindow = nullptr);

    // Whether the guard found the program open too often (and asked it to end).
    bool acted() const { return acted_; }

private:
    bool acted_ = false;
};
