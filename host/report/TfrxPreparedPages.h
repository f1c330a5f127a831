#pragma once

#include "TfrxTypes.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

// A band as it was placed on a prepared page.
struct BROVANHOST_EXPORT TfrxPreparedBand {
    QString Name;
    TfrxBandKind Kind = TfrxBandKind::Child;
    double Top = 0.0;    // mm from the paper's top edge
    double Height = 0.0; // mm
    int RecNo = 0;       // the master record it belongs to (1-based); 0 for page header and footer
};

// An object as it was placed on a prepared page, with its final text.
struct BROVANHOST_EXPORT TfrxPreparedObject {
    TfrxObjectKind Kind = TfrxObjectKind::Memo;
    QString Name;
    int Band = -1; // index into the page's bands
    QRectF Rect;   // mm from the paper's top-left corner
    QString Text;
    int Font = -1; // index into TfrxPreparedPages::Fonts()
    TfrxFrame Frame;
    QColor Fill; // invalid: no background
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    TfrxShapeKind Shape = TfrxShapeKind::Rectangle;
    QImage Picture;
    bool KeepAspectRatio = true;
};

struct BROVANHOST_EXPORT TfrxPreparedPage {
    QSizeF PaperSize; // mm
    std::vector<TfrxPreparedBand> Bands;
    std::vector<TfrxPreparedObject> Objects;

    // Objects of that name (case-sensitive), in the order they were placed.
    QList<const TfrxPreparedObject *> FindObjects(const QString &name) const;
    const TfrxPreparedObject *FindObject(const QString &name, int occurrence = 0) const;
    // Objects placed by band `index`.
    QList<const TfrxPreparedObject *> ObjectsOfBand(int index) const;
};

// The pages of a prepared report: what preview, print and export paint, and what tests read.
// Fonts are kept once in a table that the objects refer to, so painters build each font once.
class BROVANHOST_EXPORT TfrxPreparedPages {
public:
    int Count() const { return int(m_pages.size()); }
    bool IsEmpty() const { return m_pages.empty(); }
    const TfrxPreparedPage &Page(int index) const { return m_pages.at(size_t(index)); }
    TfrxPreparedPage &AddPage(const QSizeF &paperSize);
    TfrxPreparedPage &LastPage() { return m_pages.back(); }
    void Clear();

    int AddFont(const TfrxFont &font);
    const std::vector<TfrxFont> &Fonts() const { return m_fonts; }
    const TfrxFont &Font(const TfrxPreparedObject &object) const { return m_fonts.at(size_t(object.Font)); }

    // All texts of a page in placing order, one per line: a quick view for checks and search.
    QString PageText(int index) const;

private:
    std::vector<TfrxPreparedPage> m_pages;
    std::vector<TfrxFont> m_fonts;
    QHash<TfrxFont, int> m_fontIndex;
};
