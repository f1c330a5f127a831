#pragma once

#include "TfrxPreparedPages.h"

#include <QFont>
#include <QPointF>
#include <vector>

class QPainter;
class QPrinter;

// Paints prepared pages with QPainter on any device: screen, printer, PDF writer, image. The
// caller gives the scale (device units per millimetre); fonts, given in pixels at 96 dpi, are
// scaled to it. Fonts are built once per painter and scale, not per object.
class BROVANHOST_EXPORT TfrxPagePainter {
public:
    explicit TfrxPagePainter(const TfrxPreparedPages &pages);

    // Paints page `index` with the paper's top-left corner at `origin` (device units).
    void Paint(QPainter &painter, int index, double dotsPerMm, const QPointF &origin = QPointF());

    // Paints every prepared page on a printer that is set up already; false when it cannot start.
    static bool PrintPages(const TfrxPreparedPages &pages, QPrinter &printer);

    // Arial, Courier New and MS Sans Serif are drawn with their metric-compatible Liberation faces.
    static void InstallFontSubstitutes();
    // The font of the prepared pages at a scale, for the device the painter paints on.
    static QFont MakeFont(const TfrxFont &font, double pointScale);

private:
    const QFont &font(int index);

    const TfrxPreparedPages &m_pages;
    std::vector<QFont> m_fonts;
    std::vector<bool> m_built;
    double m_pointScale = 0.0;
};
