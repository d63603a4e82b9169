/*
 * Draws one of four emblems in memory and returns the picture as the bytes of a BMP file. The
 * entry point sets up a white canvas and a painter with antialiasing and no outline, hands it to
 * the helper for the chosen emblem, and then encodes the result. The helpers work in fixed pixel
 * coordinates of the canvas and paint back to front, so the order of their calls decides what
 * covers what.
 */
#include "schema/CompanyLogo.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kWidth = 230;
constexpr int kHeight = 160;

void risingBars(QPainter& painter, const QColor& colour)
{
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(55, 20, 120, 120), 22, 22);
    painter.setBrush(Qt::white);
    // The bars share the base line y = 122 and start at x = 76, 104 and 132; the tallest runs from
    // y = 38 to 122, inside the square.
    const double heights[] = {34, 58, 84};
    for (int bar = 0; bar < 3; ++bar)
        painter.drawRoundedRect(QRectF(76 + bar * 28, 122 - heights[bar], 20, heights[bar]), 4, 4);
    painter.setBrush(colour.lighter(160));
    painter.drawEllipse(QPointF(142, 40), 9, 9);
}

void mountains(QPainter& painter, const QColor& colour)
{
    painter.setBrush(QColor(0xf2, 0xb1, 0x34));
    painter.drawEllipse(QPointF(150, 52), 24, 24);
    painter.setBrush(colour.darker(130));
    painter.drawPolygon(QPolygonF({QPointF(30, 135), QPointF(95, 40), QPointF(160, 135)}));
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({QPointF(95, 135), QPointF(150, 70), QPointF(205, 135)}));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(81, 60), QPointF(95, 40), QPointF(109, 60), QPointF(95, 54)}));
    painter.setBrush(colour.darker(160));
    painter.drawRect(QRectF(25, 135, 185, 6));
}

void medicalCross(QPainter& painter, const QColor& colour)
{
    // The ring is the only outline in this shape besides the wave, so the pen goes on for it and
    // off again before the cross is filled.
    painter.setPen(QPen(colour, 9));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(115, 70), 50, 50);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(103, 40, 24, 60), 4, 4);
    painter.drawRoundedRect(QRectF(85, 58, 60, 24), 4, 4);
    QPainterPath wave;
    wave.moveTo(35, 140);
    wave.cubicTo(75, 122, 95, 158, 115, 140);
    wave.cubicTo(135, 122, 155, 158, 195, 140);
    painter.setPen(QPen(QColor(0x1f, 0x7a, 0xb8), 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
}

void poplar(QPainter& painter, const QColor& colour)
{
    painter.setBrush(QColor(0x55, 0x55, 0x55));
    painter.drawRect(QRectF(20, 128, 190, 14));
    painter.setBrush(Qt::white);
    for (int dash = 0; dash < 5; ++dash)
        painter.drawRect(QRectF(30 + dash * 38, 133, 20, 4));
    painter.setBrush(QColor(0x6b, 0x45, 0x1e));
    painter.drawRect(QRectF(109, 92, 12, 36));
    painter.setBrush(colour.darker(120));
    painter.drawEllipse(QRectF(88, 14, 54, 92));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(96, 24, 30, 70));
}

} // namespace

QByteArray drawCompanyLogo(Emblem emblem, const QColor& colour)
{
    QImage logo(kWidth, kHeight, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // conversion below reads it.
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        switch (emblem) {
        case Emblem::RisingBars: risingBars(painter, colour); break;
        case Emblem::Mountains: mountains(painter, colour); break;
        case Emblem::MedicalCross: medicalCross(painter, colour); break;
        case Emblem::Poplar: poplar(painter, colour); break;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converted to three bytes per pixel first, so that the bitmap is written with 24 bits.
    logo.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}
