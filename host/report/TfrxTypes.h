#pragma once

#include "BrovanHostGlobal.h"

#include <QColor>
#include <QHashFunctions>
#include <QString>

// Small value types shared by the template, the prepared pages and the painter.

// Kinds of band on a report page.
enum class TfrxBandKind { PageHeader, MasterData, Child, PageFooter };

// Kinds of object a band holds.
enum class TfrxObjectKind { Memo, Picture, Shape };
enum class TfrxShapeKind { Rectangle, Line };

// How a memo's height follows its text: not at all, down to the bottom of its band, or to the
// height the wrapped text needs (the band grows with it).
enum class TfrxStretchMode { None, MaxHeight, Actual };

enum TfrxFrameSide : unsigned { ftLeft = 1u, ftTop = 2u, ftRight = 4u, ftBottom = 8u, ftAll = 15u };

// A font as the template gives it: the size is the character height in pixels at 96 dpi.
struct BROVANHOST_EXPORT TfrxFont {
    QString Name = QStringLiteral("Arial");
    double Size = 13.0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;

    double PointSize() const { return Size * 72.0 / 96.0; }
    bool operator==(const TfrxFont &other) const = default;
};

inline size_t qHash(const TfrxFont &font, size_t seed = 0)
{
    return qHashMulti(seed, font.Name, font.Size, font.Bold, font.Italic, font.Underline, font.Color.rgba());
}

// Lines around an object; the width is in millimetres.
struct BROVANHOST_EXPORT TfrxFrame {
    unsigned Sides = 0;
    double Width = 25.4 / 96.0; // one screen pixel: the engine's thin line
    QColor Color = Qt::black;

    bool operator==(const TfrxFrame &other) const = default;
};

// Screen units of the template designer to millimetres.
constexpr double TfrxScreenUnitsPerMm = 96.0 / 25.4;
