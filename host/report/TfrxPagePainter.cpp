#include "TfrxPagePainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <mutex>

namespace {
constexpr double GapX = 2.0 / TfrxScreenUnitsPerMm;
constexpr double GapY = 1.0 / TfrxScreenUnitsPerMm;
} // namespace

TfrxPagePainter::TfrxPagePainter(const TfrxPreparedPages &pages) : m_pages(pages) { InstallFontSubstitutes(); }

void TfrxPagePainter::InstallFontSubstitutes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    });
}

QFont TfrxPagePainter::MakeFont(const TfrxFont &font, double pointScale)
{
    QFont result(font.Name);
    result.setPointSizeF(std::max(0.1, font.PointSize() * pointScale));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    // The same glyph advances on screen, paper and PDF, so a text fits its cell everywhere alike.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

const QFont &TfrxPagePainter::font(int index)
{
    const size_t at = size_t(index);
    if (m_fonts.size() < m_pages.Fonts().size()) {
        m_fonts.resize(m_pages.Fonts().size());
        m_built.resize(m_pages.Fonts().size(), false);
    }
    if (!m_built[at]) {
        m_fonts[at] = MakeFont(m_pages.Fonts()[at], m_pointScale);
        m_built[at] = true;
    }
    return m_fonts[at];
}

void TfrxPagePainter::Paint(QPainter &painter, int index, double dotsPerMm, const QPointF &origin)
{
    const QPaintDevice *device = painter.device();
    // Point sizes are turned into device pixels with the device's own resolution: scale them so
    // that the result matches `dotsPerMm`.
    const double logicalDpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    const double pointScale = dotsPerMm * 25.4 / logicalDpi;
    if (pointScale != m_pointScale) {
        m_pointScale = pointScale;
        m_built.assign(m_built.size(), false);
    }
    auto toDevice = [&](const QRectF &mm) {
        return QRectF(origin.x() + mm.x() * dotsPerMm, origin.y() + mm.y() * dotsPerMm, mm.width() * dotsPerMm,
                      mm.height() * dotsPerMm);
    };

    int currentFont = -1;
    QColor currentTextColour;
    const TfrxPreparedPage &page = m_pages.Page(index);
    for (const TfrxPreparedObject &object : page.Objects) {
        const QRectF rect = toDevice(object.Rect);
        switch (object.Kind) {
        case TfrxObjectKind::Memo: {
            if (object.Fill.isValid())
                painter.fillRect(rect, object.Fill);
            if (!object.Text.isEmpty()) {
                if (object.Font != currentFont) {
                    painter.setFont(font(object.Font));
                    currentFont = object.Font;
                }
                const QColor &colour = m_pages.Fonts()[size_t(object.Font)].Color;
                if (colour != currentTextColour || painter.pen().style() != Qt::SolidLine ||
                    painter.pen().widthF() != 0.0) {
                    painter.setPen(QPen(colour, 0));
                    currentTextColour = colour;
                }
                const QRectF textRect = rect.adjusted(GapX * dotsPerMm, GapY * dotsPerMm, -GapX * dotsPerMm,
                                                      -GapY * dotsPerMm);
                int flags = int(object.Alignment) | Qt::TextDontClip;
                if (object.WordWrap)
                    flags |= Qt::TextWordWrap;
                painter.drawText(textRect, flags, object.Text);
            }
            if (object.Frame.Sides != 0) {
                painter.setPen(QPen(object.Frame.Color, object.Frame.Width * dotsPerMm, Qt::SolidLine, Qt::SquareCap));
                currentTextColour = QColor();
                if (object.Frame.Sides == ftAll) {
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(rect);
                } else {
                    if (object.Frame.Sides & ftLeft)
                        painter.drawLine(rect.topLeft(), rect.bottomLeft());
                    if (object.Frame.Sides & ftTop)
                        painter.drawLine(rect.topLeft(), rect.topRight());
                    if (object.Frame.Sides & ftRight)
                        painter.drawLine(rect.topRight(), rect.bottomRight());
                    if (object.Frame.Sides & ftBottom)
                        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
                }
            }
            break;
        }
        case TfrxObjectKind::Picture: {
            if (object.Picture.isNull())
                break;
            QRectF target = rect;
            if (object.KeepAspectRatio) {
                QSizeF size = QSizeF(object.Picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                target = QRectF(rect.topLeft(), size);
            }
            painter.drawImage(target, object.Picture);
            break;
        }
        case TfrxObjectKind::Shape: {
            painter.setPen(QPen(object.Frame.Color, object.Frame.Width * dotsPerMm));
            currentTextColour = QColor();
            if (object.Shape == TfrxShapeKind::Line) {
                painter.drawLine(rect.topLeft(), rect.bottomRight());
            } else {
                painter.setBrush(object.Fill.isValid() ? QBrush(object.Fill) : QBrush(Qt::NoBrush));
                painter.drawRect(rect);
                painter.setBrush(Qt::NoBrush);
            }
            break;
        }
        }
    }
}

bool TfrxPagePainter::PrintPages(const TfrxPreparedPages &pages, QPrinter &printer)
{
    if (pages.IsEmpty())
        return false;
    printer.setFullPage(true);
    const QSizeF paper = pages.Page(0).PaperSize;
    printer.setPageSize(QPageSize(paper, QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    TfrxPagePainter pagePainter(pages);
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int i = 0; i < pages.Count(); ++i) {
        if (i > 0)
            printer.newPage();
        pagePainter.Paint(painter, i, dotsPerMm);
    }
    return painter.end();
}
