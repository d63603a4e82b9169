#pragma once
// The demo companies' logos, drawn by the generator itself so that the demo needs no
// picture files: an emblem in the company's colours on white, in the proportions of the
// reports' logo box (46 by 32 mm).

#include <QByteArray>
#include <QColor>

enum class Emblem {
    RisingBars,   // a consultancy: three rising bars on a rounded square
    Mountains,    // a food distributor of the Andes: peaks under the sun
    MedicalCross, // a medical service: a cross in a ring above a wave
    Poplar,       // a carrier named after a poplar: the tree on a road
};

// The logo as a Windows bitmap (24 bits, 230 x 160 pixels); the same emblem and colour
// always give the same bytes.
QByteArray drawCompanyLogo(Emblem emblem, const QColor& colour);
