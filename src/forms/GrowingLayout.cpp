/*
 * Works out where controls go when a form is larger than drawn, starting each time from the
 * geometry recorded on adding, so rounding does not build up over repeated resizing.
 */
#include "forms/GrowingLayout.h"

#include <algorithm>
#include <cmath>

namespace {

int share(int extra, double part)
{
    // Rounds to the nearest pixel, halves upwards: 25 extra pixels at 0.5 give 13.
    return static_cast<int>(std::lround(std::max(extra, 0) * part));
}

} // namespace

QRect grownGeometry(const QRect& designed, const Growth& growth, QSize extra)
{
    return QRect(designed.x() + share(extra.width(), growth.left), designed.y() + share(extra.height(), growth.top),
                 designed.width() + share(extra.width(), growth.width),
                 designed.height() + share(extra.height(), growth.height));
}

void GrowingLayout::add(QWidget* control, Growth growth)
{
    entries_.push_back({control, control->geometry(), growth});
}

void GrowingLayout::apply(QSize extra) const
{
    for (const Entry& entry : entries_)
        if (entry.control)
            entry.control->setGeometry(grownGeometry(entry.designed, entry.growth, extra));
}
