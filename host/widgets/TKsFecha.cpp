/*
 * Opens a popup calendar under a button and writes the chosen day into the data field the button
 * is linked to. The data link reports changes of data and state, and each report enables or
 * disables the button again. A click runs ShowCalendar, and a day picked there comes back through
 * SelectDate, with exceptions caught by the application's Guard on both paths.
 */
#include "TKsFecha.h"

#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"
#include "Translations.h"

#include <QCalendarWidget>
#include <QPainter>
#include <QPixmap>

namespace {

// A small sheet of a wall calendar; Qt derives the disabled look from it.
QIcon CalendarGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(70, 70, 70));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 12);
    painter.fillRect(2, 3, 12, 3, QColor(180, 40, 40));
    painter.setPen(QColor(90, 90, 90));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            painter.drawPoint(3 + column * 3, 8 + row * 2);
    painter.setPen(QColor(40, 40, 40));
    painter.drawLine(4, 1, 4, 3);
    painter.drawLine(11, 1, 11, 3);
    return QIcon(pixmap);
}

} // namespace

TKsFecha::TKsFecha(QWidget *parent) : QToolButton(parent), m_link(new TDataLink(this))
{
    setAutoRaise(true);
    setToolTip(QStringLiteral("Fecha"));
    setIcon(CalendarGlyph());
    // The focus stays in the box being edited when the button is clicked.
    setFocusPolicy(Qt::NoFocus);
    m_link->OnDataChange = [this](TField *) { UpdateEnabled(); };
    m_link->OnStateChange = [this] { UpdateEnabled(); };
    connect(this, &QToolButton::clicked, this, [this] { TApplication::Instance()->Guard([this] { ShowCalendar(); }); });
    UpdateEnabled();
}

// The calendar belongs to the window, not to this button, so a button destroyed earlier has to
// remove it itself. Deleting a null pointer is harmless.
TKsFecha::~TKsFecha() { delete m_calendar; }

TDataSource *TKsFecha::DataSource() const { return m_link->DataSource(); }
void TKsFecha::SetDataSource(TDataSource *source) { m_link->SetDataSource(source); }
QString TKsFecha::DatField() const { return m_link->FieldName(); }
void TKsFecha::SetDatField(const QString &fieldName) { m_link->SetFieldName(fieldName); }
TField *TKsFecha::Field() const { return m_link->Field(); }
QCalendarWidget *TKsFecha::Calendar() const { return m_calendar; }

void TKsFecha::ShowCalendar()
{
    TField *field = Field();
    if (!field || !m_link->CanModify())
        return;
    if (!m_calendar) {
        // A top-level popup, parented to this button's window so it dies with it.
        m_calendar = new QCalendarWidget(window());
        m_calendar->setWindowFlags(Qt::Popup);
        // Closing deletes the calendar, which empties the QPointer m_calendar; the next click then
        // builds a new one.
        m_calendar->setAttribute(Qt::WA_DeleteOnClose);
        m_calendar->setGridVisible(true);
        m_calendar->setLocale(TranslationLocale()); // month and day names in the clerk's language
        connect(m_calendar, &QCalendarWidget::clicked, this,
                [this](const QDate &date) { TApplication::Instance()->Guard([&] { SelectDate(date); }); });
        connect(m_calendar, &QCalendarWidget::activated, this,
                [this](const QDate &date) { TApplication::Instance()->Guard([&] { SelectDate(date); }); });
    }
    // A null field starts at today, and so does a value whose date part is invalid.
    const QDate current = field->IsNull() ? QDate::currentDate() : field->AsDateTime().date();
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

void TKsFecha::SelectDate(const QDate &date)
{
    // WA_DeleteOnClose deletes later, from the event loop, so closing is possible while the
    // calendar's own signal is still being handled.
    if (m_calendar)
        m_calendar->close();
    TField *field = Field();
    // Edit() has to succeed before the value is set; if it returns false the field keeps its
    // value.
    if (!field || !date.isValid() || !m_link->Edit())
        return;
    field->SetAsDateTime(QDateTime(date, QTime(0, 0)));
}

void TKsFecha::UpdateEnabled() { setEnabled(m_link->CanModify()); }
