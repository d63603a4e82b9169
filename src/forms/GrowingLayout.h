#pragma once
// A form drawn at a fixed size, given a larger window, should use it: the controls that
// show data take the extra room, the others keep their place or move with the edge they
// sit against. Smaller than drawn, every control keeps its drawn place (the form's scroll
// box then scrolls), so nothing ever overlaps.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// By which share of the extra width the left edge moves and the width grows, and of the
// extra height the top moves and the height grows (0: stays, 1: takes all of it).
struct Growth {
    double left = 0;
    double width = 0;
    double top = 0;
    double height = 0;
};

// The geometry of a control drawn at designed once the form has extra room (a negative
// extra counts as none).
QRect grownGeometry(const QRect& designed, const Growth& growth, QSize extra);

class GrowingLayout {
public:
    // Follows control from the geometry it has now, its drawn one.
    void add(QWidget* control, Growth growth);
    // Places every control for a form that much larger than drawn.
    void apply(QSize extra) const;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect designed;
        Growth growth;
    };
    std::vector<Entry> entries_;
};
