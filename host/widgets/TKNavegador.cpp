/*
 * Builds a row of tool buttons and turns a click on one into a call on the dataset behind the data
 * source. The constructor creates the buttons from a static table, and later code pairs
 * m_buttons[i] with kButtons[i], so the two must keep the same order. A click goes through the
 * application's guard to BtnClick, and UpdateButtons then works out the enabled states from the
 * dataset. The source's signals lead to the same UpdateButtons, so changes made elsewhere reach
 * the buttons too.
 */
#include "TKNavegador.h"

#include "TApplication.h"
#include "TDataLink.h"
#include "TDataSet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

struct ButtonInfo {
    TKNavegador::TNavigateBtn button;
    const char *name;
    const char *hint;
};

// The order here is the order on screen, the index shared with m_buttons and the order in which
// SetHints takes its texts. Moving an entry shifts which button receives which of a caller's
// hints.
const ButtonInfo kButtons[] = {
    {TKNavegador::nbFirst, "nbFirst", "Primer registro"},     {TKNavegador::nbPrior, "nbPrior", "Registro anterior"},
    {TKNavegador::nbNext, "nbNext", "Registro siguiente"},    {TKNavegador::nbLast, "nbLast", "Último registro"},
    {TKNavegador::nbInsert, "nbInsert", "Insertar registro"}, {TKNavegador::nbDelete, "nbDelete", "Borrar registro"},
    {TKNavegador::nbEdit, "nbEdit", "Modificar registro"},    {TKNavegador::nbPost, "nbPost", "Grabar cambios"},
    {TKNavegador::nbCancel, "nbCancel", "Cancelar cambios"},  {TKNavegador::nbRefresh, "nbRefresh", "Refrescar datos"},
};

// Glyphs drawn once in code, so the framework needs no image files; Qt derives the disabled look.
QIcon Glyph(TKNavegador::TNavigateBtn button)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 60, 110);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Draws a sideways triangle with its tip at (tipX, 8) and an upright base at baseX from y 3 to
    // y 13. The two values set the direction: triangle(4, 11) has its tip left of the base and
    // points left, triangle(12, 5) points right.
    auto triangle = [&](qreal tipX, qreal baseX) {
        QPainterPath path;
        path.moveTo(tipX, 8);
        path.lineTo(baseX, 3);
        path.lineTo(baseX, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (button) {
    case TKNavegador::nbFirst:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(5.5, 12);
        break;
    case TKNavegador::nbPrior:
        triangle(4, 11);
        break;
    case TKNavegador::nbNext:
        triangle(12, 5);
        break;
    case TKNavegador::nbLast:
        triangle(10.5, 4);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case TKNavegador::nbInsert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case TKNavegador::nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case TKNavegador::nbEdit: {
        QPainterPath path; // an upward triangle: "open the record for change"
        path.moveTo(8, 3);
        path.lineTo(13, 12);
        path.lineTo(3, 12);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case TKNavegador::nbPost:
        p.setPen(QPen(QColor(20, 120, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case TKNavegador::nbCancel:
        p.setPen(QPen(QColor(170, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case TKNavegador::nbRefresh:
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at 60 degrees and sweeps 280 to end at 340, leaving an 80 degree gap; the
        // arrowhead drawn next covers its start, near (10.5, 3.7).
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(13, 4), QPointF(9, 6)}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TKNavegador::TKNavegador(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const ButtonInfo &info : kButtons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(info.name));
        button->setIcon(Glyph(info.button));
        // A click must leave the focus in the control being edited, because BtnClick makes the
        // focused control write its value.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(24, 24);
        const TNavigateBtn which = info.button;
        // UpdateButtons stands outside the guard so that it also runs after an action that failed
        // and was reported there.
        connect(button, &QToolButton::clicked, this, [this, which] {
            TApplication::Instance()->Guard([&] { BtnClick(which); });
            UpdateButtons();
        });
        layout->addWidget(button);
        m_buttons << button;
    }
    // Both calls work on the finished m_buttons. UpdateButtons before the loop would dereference
    // the null that Button() returns while the list is empty.
    ApplyHints();
    UpdateButtons();
}

TKNavegador::~TKNavegador() = default;

// Null both when no source was set and when the source has been destroyed, since m_source is a
// QPointer.
TDataSet *TKNavegador::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void TKNavegador::SetDataSource(TDataSource *source)
{
    // Setting the same source again keeps the existing connections.
    if (source == m_source)
        return;
    // The old source may live on; without this its signals would keep calling UpdateButtons for a
    // source no longer shown.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    Connect();
    UpdateButtons();
}

// Appends to m_connections without clearing it, so the caller must have dropped the old
// connections first; a second call would make every signal update twice.
void TKNavegador::Connect()
{
    if (!m_source)
        return;
    auto update = [this] { UpdateButtons(); };
    m_connections << connect(m_source, &TDataSource::dataChanged, this, update)
                  << connect(m_source, &TDataSource::layoutChanged, this, update)
                  << connect(m_source, &TDataSource::rowsChanged, this, update)
                  << connect(m_source, &TDataSource::stateChanged, this, update)
                  << connect(m_source, &TDataSource::dataSetChanged, this, update);
}

void TKNavegador::SetVisibleButtons(TButtonSet buttons)
{
    m_visible = buttons;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setVisible(m_visible.testFlag(kButtons[i].button));
}

void TKNavegador::SetHints(const QStringList &hints)
{
    m_hints = hints;
    ApplyHints();
}

// Changes the tooltip and installs no key handling. An empty sequence takes the parenthesis away
// again.
void TKNavegador::SetShortcut(TNavigateBtn button, const QKeySequence &keys)
{
    m_shortcuts.insert(unsigned(button), keys);
    ApplyHints();
}

void TKNavegador::ApplyHints()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A list shorter than the row is allowed: with two hints given, the buttons from index 2
        // on fall back to the table's text.
        const QString given = i < m_hints.size() ? m_hints[i] : QString();
        QString hint = given.isEmpty() ? QString::fromUtf8(kButtons[i].hint) : given;
        const QKeySequence keys = m_shortcuts.value(unsigned(kButtons[i].button));
        if (!keys.isEmpty())
            hint += QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText));
        m_buttons[i]->setToolTip(hint);
    }
}

void TKNavegador::SetFlat(bool flat)
{
    m_flat = flat;
    for (QToolButton *button : std::as_const(m_buttons))
        button->setAutoRaise(flat);
}

// Returns null for a value that matches no table entry, such as two flags combined, so callers
// outside this class need to check.
QToolButton *TKNavegador::Button(TNavigateBtn button) const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (kButtons[i].button == button)
            return m_buttons[i];
    return nullptr;
}

// The steps run in a fixed order: BeforeAction, the pending value of the focused control, the
// dataset call, OnClick. An exception in one step skips those after it, so OnClick follows
// completed actions. Without a dataset nothing runs, not even BeforeAction.
void TKNavegador::BtnClick(TNavigateBtn button)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet)
        return;
    if (BeforeAction)
        BeforeAction(this, button);
    // The box being typed into has not written its value yet: the buttons take no focus.
    if (button != nbCancel)
        TDataLink::UpdateFocusedControl(dataSet);
    // Cancel is left out of the flush above because the typed text is to be discarded, not
    // written.
    switch (button) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        // A refusal returns at once, so OnClick does not run although BeforeAction already has.
        // With ConfirmDelete off the box is never shown.
        if (ConfirmDelete && TApplication::Instance()->ShowMessageBox(QStringLiteral("¿Borrar el registro?"),
                                                                      QStringLiteral("Confirmar"),
                                                                      TApplication::mbOKCancel) != TApplication::mrOk)
            return;
        dataSet->Delete();
        break;
    case nbEdit:
        dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        dataSet->Refresh();
        break;
    }
    if (OnClick)
        OnClick(this, button);
}

// The dataset is asked for more than its active state only when it is active, so a missing or
// closed one disables the whole row. The moves depend on position alone and stay enabled during an
// edit, while insert, delete, edit and refresh need browsing.
void TKNavegador::UpdateButtons()
{
    TDataSet *dataSet = DataSet();
    const bool active = dataSet && dataSet->Active();
    const bool editing = active && dataSet->IsEditing();
    const bool browsing = active && !editing;
    const bool hasRecord = active && !dataSet->IsEmpty();
    const bool canModify = active && dataSet->CanModify();
    // By position rather than by Bof/Eof: the notification of a move can come before the dataset
    // has set those flags.
    const bool canUp = hasRecord && dataSet->RecNo() > 1;
    // Positions count from 1. With 5 records, record 1 can go down but not up, record 5 up but not
    // down, and a single record neither way.
    const bool canDown = hasRecord && dataSet->RecNo() < dataSet->RecordCount();
    const auto enable = [this](TNavigateBtn button, bool on) { Button(button)->setEnabled(on); };
    enable(nbFirst, canUp);
    enable(nbPrior, canUp);
    enable(nbNext, canDown);
    enable(nbLast, canDown);
    enable(nbInsert, browsing && canModify);
    enable(nbDelete, browsing && canModify && hasRecord);
    enable(nbEdit, browsing && canModify && hasRecord);
    enable(nbPost, editing);
    enable(nbCancel, editing);
    enable(nbRefresh, browsing);
}
