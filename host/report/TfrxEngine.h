#pragma once

#include "TfrxDataSet.h"
#include "TfrxPreparedPages.h"
#include "TfrxTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPair>

class TfrxReport;

// Lays one report page out into prepared pages: the page header at the top of every page, each
// record's master band followed by its child band, kept together on one page when they fit on
// one, a new page when the next band does not fit above the footer, the footer at the bottom of
// every page.
class TfrxEngine {
public:
    TfrxEngine(TfrxReport &report, TfrxReportPage &page, TfrxPreparedPages &pages, const QDateTime &preparedAt);
    void Run();

private:
    struct ResolvedField {
        TfrxDataSet *dataSet = nullptr;
        int handle = -1;
    };

    void StartPage();
    void EndPage();
    // Places a band whose handler ran and that is visible, on a new page when it does not fit.
    void PlaceShownBand(TfrxBand &band, double height, int recNo);
    void PlaceBand(const TfrxBand &band, double top, double height, int recNo);
    double BandHeight(const TfrxBand &band);
    QString Evaluate(const TfrxView &view);
    const ResolvedField &Resolve(const QString &dataSetName, const QString &fieldName);
    QImage Picture(const TfrxView &view);
    double TextHeight(const TfrxView &view, const QString &text) const;

    TfrxReport &m_report;
    TfrxReportPage &m_page;
    TfrxPreparedPages &m_pages;
    QDateTime m_preparedAt;
    QString m_dateText;
    QString m_timeText;
    TfrxBand *m_header = nullptr;
    TfrxBand *m_footer = nullptr;
    int m_pageNumber = 0;
    double m_cursor = 0.0;
    double m_footerTop = 0.0;
    bool m_pageHasBody = false;
    QHash<QString, ResolvedField> m_fields;
    QHash<QString, QString> m_lastTexts;                  // suppressed repeated values, per page
    QHash<QString, QPair<QByteArray, QImage>> m_pictures; // decoded pictures by object
};
