#include "TDBEdit.h"

#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"

#include <QFocusEvent>
#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), m_link(new TDataLink(this))
{
    m_link->OnDataChange = [this](TField *field) { DataChange(field); };
    m_link->OnStateChange = [this] { StateChange(); };
    m_link->OnUpdateRecord = [this] { UpdateRecord(); };
    connect(this, &QLineEdit::textEdited, this, [this] { TApplication::Instance()->Guard([this] { UserEdited(); }); });
    ApplyReadOnly();
}

TDBEdit::~TDBEdit() = default;

TDataSource *TDBEdit::DataSource() const { return m_link->DataSource(); }
void TDBEdit::SetDataSource(TDataSource *source) { m_link->SetDataSource(source); }
QString TDBEdit::DataField() const { return m_link->FieldName(); }
void TDBEdit::SetDataField(const QString &fieldName) { m_link->SetFieldName(fieldName); }
TField *TDBEdit::Field() const { return m_link->Field(); }

void TDBEdit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    ApplyReadOnly();
}

QColor TDBEdit::Color() const { return palette().color(QPalette::Base); }

void TDBEdit::SetColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void TDBEdit::SetShaded(bool shaded)
{
    m_shaded = shaded;
    if (shaded)
        SetColor(clInactiveCaption());
    else
        setPalette(QPalette());
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    ApplyMaxLength();
}

void TDBEdit::UpdateRecord()
{
    if (!m_modified)
        return;
    TField *field = Field();
    if (!field || !m_link->Editing()) {
        // Nothing left to write to: the record was posted or cancelled meanwhile.
        m_modified = false;
        LoadText();
        return;
    }
    field->SetText(text()); // throws on a text the field refuses; the typing stays
    m_modified = false;
}

void TDBEdit::Reset()
{
    m_modified = false;
    LoadText();
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_focused = true;
    TApplication::Instance()->Guard([this] {
        if (!m_modified)
            LoadText();
    });
    // Entered by the keyboard, the whole text is selected so that typing replaces it; the edit
    // text that replaced the display text ("0" for "$ 0.00") would otherwise keep the caret at
    // its end and the typing would be added to it.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        selectAll();
        break;
    default:
        break;
    }
}

bool TDBEdit::event(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QLineEdit::event(event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Escape first undoes the typing in the box; only then does it reach the frame (cancel).
    if (key->key() == Qt::Key_Escape && m_modified) {
        event->accept();
        return true;
    }
    const bool handled = QLineEdit::event(event);
    // The record keys of the frame move between records wherever the focus is, in a box too.
    if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                                                    key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown))
        event->ignore();
    return handled;
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (context menu) or another window taking the focus is not leaving the box.
    if (!m_focused || event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    m_focused = false;
    auto *app = TApplication::Instance();
    if (!app->Guard([this] { UpdateRecord(); })) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return;
    }
    app->Guard([this] {
        if (!m_modified)
            LoadText();
        if (OnExit)
            OnExit(this);
    });
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    auto *app = TApplication::Instance();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (app->Guard([this] { UpdateRecord(); }))
            app->Guard([this] { LoadText(); });
        else
            selectAll();
        break;
    case Qt::Key_Escape:
        if (m_modified) {
            app->Guard([this] { Reset(); });
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::DataChange(TField *field)
{
    if (field && field != Field())
        return;
    // While the user types into a record that is still being edited, a change of the record as a
    // whole (its calculated fields) must not wipe the typing; our own field changing does.
    if (m_modified && !field && m_link->Editing())
        return;
    m_modified = false;
    ApplyReadOnly();
    ApplyMaxLength();
    LoadText();
}

void TDBEdit::StateChange()
{
    ApplyReadOnly();
    if (m_modified && !m_link->Editing()) {
        m_modified = false;
        LoadText();
    }
}

void TDBEdit::LoadText()
{
    TField *field = Field();
    QString shown;
    if (field)
        shown = hasFocus() ? field->Text() : field->DisplayText();
    setAlignment(field && field->IsNumeric() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (shown != text()) {
        m_loading = true;
        setText(shown);
        m_loading = false;
    }
}

void TDBEdit::ApplyReadOnly()
{
    QLineEdit::setReadOnly(m_readOnly || !m_link->CanModify());
    // Boxes that never take typing (names, computed amounts) are no Tab stop: typing there would
    // be lost without a sign. A click still selects their text for copying.
    const TField *field = Field();
    const bool neverEditable = m_readOnly || (field && (field->IsCalculated() || field->ReadOnly));
    setFocusPolicy(neverEditable ? Qt::ClickFocus : Qt::StrongFocus);
}

void TDBEdit::ApplyMaxLength()
{
    int length = m_maxLength;
    if (length < 0) {
        TField *field = Field();
        length = field && field->DataType() == TFieldType::String ? field->Size : 0;
    }
    // QLineEdit's own default stands for "no limit". Setting the same limit again would set the
    // text again and drop the selection of a box just entered.
    const int limit = length > 0 ? length : 32767;
    if (QLineEdit::maxLength() != limit)
        QLineEdit::setMaxLength(limit);
}

void TDBEdit::UserEdited()
{
    if (m_loading || m_modified)
        return;
    // The keystroke already changed the text; entering edit state may reload the record into the
    // box, so keep what was typed and put it back.
    const QString typed = text();
    const int cursor = cursorPosition();
    bool editing = false;
    const bool ok = TApplication::Instance()->Guard([&] { editing = m_link->Edit(); });
    if (!ok || !editing) {
        LoadText();
        return;
    }
    m_modified = true;
    m_loading = true;
    setText(typed);
    setCursorPosition(cursor);
    m_loading = false;
}
