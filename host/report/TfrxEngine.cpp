#include "TfrxEngine.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "RuntimeText.h"
#include "TfrxReport.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QSet>

namespace {
constexpr double Epsilon = 1e-6;
// The inner gaps of a memo: two screen pixels across, one down, as the platform draws them.
constexpr double GapX = 2.0 / TfrxScreenUnitsPerMm;
constexpr double GapY = 1.0 / TfrxScreenUnitsPerMm;
} // namespace

TfrxEngine::TfrxEngine(TfrxReport &report, TfrxReportPage &page, TfrxPreparedPages &pages, const QDateTime &preparedAt)
    : m_report(report), m_page(page), m_pages(pages), m_preparedAt(preparedAt)
{
    m_dateText = FormatSettings::DateToStr(preparedAt);
    m_timeText = preparedAt.time().toString(FormatSettings::Instance().LongTimeFormat);
    for (TfrxBand &band : m_page.Bands) {
        band.SetReport(&report);
        if (band.Kind() == TfrxBandKind::PageHeader && !m_header)
            m_header = &band;
        else if (band.Kind() == TfrxBandKind::PageFooter && !m_footer)
            m_footer = &band;
    }
    m_pageNumber = pages.Count();
}

void TfrxEngine::Run()
{
    StartPage();
    for (TfrxBand &band : m_page.Bands) {
        if (band.Kind() != TfrxBandKind::MasterData)
            continue;
        TfrxDataSet *dataSet = m_report.GetDataset(band.DataSetName);
        if (!dataSet)
            throw Exception(
                QCoreApplication::translate("TfrxEngine", "Report dataset '%1' of band %2 was not added to the report")
                    .arg(band.DataSetName, band.Name()));
        int recNo = 0;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            ++recNo;
            m_report.RunHandler(band);
            if (!band.Visible)
                continue;
            // The record's block: its master band and the child chain as the handlers left it (a
            // band is never printed twice in a chain). Each handler runs before anything of the
            // block is placed, so the block's height is known.
            std::vector<std::pair<TfrxBand *, double>> block{{&band, BandHeight(band)}};
            QSet<const TfrxBand *> printed{&band};
            QString childName = band.ChildName;
            while (!childName.isEmpty()) {
                TfrxBand *child = m_page.FindBand(childName);
                if (!child || printed.contains(child))
                    break;
                printed.insert(child);
                m_report.RunHandler(*child);
                if (child->Visible)
                    block.emplace_back(child, BandHeight(*child));
                childName = child->ChildName;
            }
            // The block stays together on one page when it fits on one: a heading is never left
            // at the foot of a page with its section on the next.
            double total = 0.0;
            for (const auto &[member, height] : block)
                total += height;
            const double bodyHeight = m_footerTop -
                                      (m_page.TopMargin + (m_header && m_header->Visible ? m_header->Height : 0.0));
            if (m_pageHasBody && m_cursor + total > m_footerTop + Epsilon && total <= bodyHeight + Epsilon) {
                EndPage();
                StartPage();
            }
            for (const auto &[member, height] : block)
                PlaceShownBand(*member, height, recNo);
        }
    }
    EndPage();
}

void TfrxEngine::StartPage()
{
    m_pages.AddPage(QSizeF(m_page.PaperWidth, m_page.PaperHeight));
    ++m_pageNumber;
    m_cursor = m_page.TopMargin;
    m_pageHasBody = false;
    m_lastTexts.clear();
    m_footerTop = m_page.PaperHeight - m_page.BottomMargin - (m_footer ? m_footer->Height : 0.0);
    if (m_header) {
        m_report.RunHandler(*m_header);
        if (m_header->Visible) {
            const double height = BandHeight(*m_header);
            PlaceBand(*m_header, m_cursor, height, 0);
            m_cursor += height;
        }
    }
}

void TfrxEngine::EndPage()
{
    if (m_footer) {
        m_report.RunHandler(*m_footer);
        if (m_footer->Visible)
            PlaceBand(*m_footer, m_footerTop, m_footer->Height, 0);
    }
    // Nothing placed later goes on the pages so far: they can be shown while the rest are laid out.
    m_report.PagesCompleted(m_pages.Count());
}

void TfrxEngine::PlaceShownBand(TfrxBand &band, double height, int recNo)
{
    // A band taller than a whole page prints on a page of its own rather than never.
    if (m_cursor + height > m_footerTop + Epsilon && m_pageHasBody) {
        EndPage();
        StartPage();
    }
    PlaceBand(band, m_cursor, height, recNo);
    m_cursor += height;
    m_pageHasBody = true;
}

double TfrxEngine::BandHeight(const TfrxBand &band)
{
    double height = band.Height;
    for (const TfrxView &view : band.Objects()) {
        if (view.Visible && view.Kind() == TfrxObjectKind::Memo && view.Stretch == TfrxStretchMode::Actual)
            height = std::max(height, view.Rect.top() + std::max(view.Rect.height(), TextHeight(view, Evaluate(view))));
    }
    return height;
}

double TfrxEngine::TextHeight(const TfrxView &view, const QString &text) const
{
    if (text.isEmpty())
        return 0.0;
    QFont font(view.Font.Name);
    font.setPixelSize(qMax(1, qRound(view.Font.Size)));
    font.setBold(view.Font.Bold);
    font.setItalic(view.Font.Italic);
    const QFontMetricsF metrics(font);
    const double widthPx = (view.Rect.width() - 2 * GapX) * TfrxScreenUnitsPerMm;
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1.0, widthPx), 1e6),
                                               int(view.HAlign | Qt::AlignTop | Qt::TextWordWrap), text);
    return bounds.height() / TfrxScreenUnitsPerMm + 2 * GapY;
}

void TfrxEngine::PlaceBand(const TfrxBand &band, double top, double height, int recNo)
{
    TfrxPreparedPage &page = m_pages.LastPage();
    page.Bands.push_back(TfrxPreparedBand{band.Name(), band.Kind(), top, height, recNo});
    const int bandIndex = int(page.Bands.size() - 1);
    const double left = m_page.LeftMargin;
    for (const TfrxView &view : band.Objects()) {
        if (!view.Visible)
            continue;
        TfrxPreparedObject object;
        object.Kind = view.Kind();
        object.Name = view.Name();
        object.Band = bandIndex;
        object.Rect = view.Rect.translated(left, top);
        object.Frame = view.Frame;
        object.Fill = view.Fill;
        switch (view.Kind()) {
        case TfrxObjectKind::Memo: {
            object.Text = Evaluate(view);
            if (view.SuppressRepeated) {
                auto last = m_lastTexts.find(view.Name());
                if (last != m_lastTexts.end() && last.value() == object.Text)
                    object.Text.clear();
                else
                    m_lastTexts.insert(view.Name(), object.Text);
            }
            object.Font = m_pages.AddFont(view.Font);
            object.Alignment = view.HAlign | view.VAlign;
            object.WordWrap = view.WordWrap || view.Stretch == TfrxStretchMode::Actual;
            if (view.Stretch == TfrxStretchMode::MaxHeight)
                object.Rect.setHeight(std::max(view.Rect.height(), height - view.Rect.top()));
            else if (view.Stretch == TfrxStretchMode::Actual)
                object.Rect.setHeight(std::max(view.Rect.height(), TextHeight(view, object.Text)));
            break;
        }
        case TfrxObjectKind::Picture:
            object.Picture = Picture(view);
            object.KeepAspectRatio = view.KeepAspectRatio;
            break;
        case TfrxObjectKind::Shape:
            object.Shape = view.Shape;
            break;
        }
        page.Objects.push_back(std::move(object));
    }
}

const TfrxEngine::ResolvedField &TfrxEngine::Resolve(const QString &dataSetName, const QString &fieldName)
{
    const QString key = dataSetName + QLatin1Char('\x1f') + fieldName;
    auto found = m_fields.constFind(key);
    if (found != m_fields.cend())
        return found.value();
    ResolvedField resolved;
    resolved.dataSet = m_report.GetDataset(dataSetName);
    if (!resolved.dataSet)
        throw Exception(QCoreApplication::translate("TfrxEngine", "Report dataset '%1' was not added to the report")
                            .arg(dataSetName));
    resolved.handle = resolved.dataSet->FieldHandle(fieldName);
    if (resolved.handle < 0)
        throw EDatabaseError(QCoreApplication::translate("TfrxEngine", "Field '%1' not found in report dataset '%2'")
                                 .arg(fieldName, dataSetName));
    return m_fields.insert(key, resolved).value();
}

QString TfrxEngine::Evaluate(const TfrxView &view)
{
    const QList<TfrxTextPart> &parts = view.Parts();
    if (parts.size() == 1 && parts.front().PartKind == TfrxTextPart::Kind::Literal)
        return parts.front().Text;
    QString text;
    for (const TfrxTextPart &part : parts) {
        QString piece;
        switch (part.PartKind) {
        case TfrxTextPart::Kind::Literal:
            piece = part.Text;
            break;
        case TfrxTextPart::Kind::Field: {
            const ResolvedField &field = Resolve(part.DataSetName, part.FieldName);
            piece = field.dataSet->Text(field.handle);
            break;
        }
        case TfrxTextPart::Kind::PageNumber:
            piece = QString::number(m_pageNumber);
            break;
        case TfrxTextPart::Kind::Date:
            piece = m_dateText;
            break;
        case TfrxTextPart::Kind::Time:
            piece = m_timeText;
            break;
        case TfrxTextPart::Kind::Variable:
            piece = m_report.GetValue(part.Text).toString();
            break;
        }
        text += part.Trim ? Trim(piece) : piece; // as the script's Trim
    }
    return text;
}

QImage TfrxEngine::Picture(const TfrxView &view)
{
    if (view.DataSetName.isEmpty())
        return QImage();
    const ResolvedField &field = Resolve(view.DataSetName, view.DataField);
    const QByteArray bytes = field.dataSet->Bytes(field.handle);
    auto cached = m_pictures.find(view.Name());
    if (cached != m_pictures.end() && cached->first == bytes)
        return cached->second;
    // A logo that does not decode shows as an empty frame, like a missing one.
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    m_pictures.insert(view.Name(), qMakePair(bytes, image));
    return image;
}
