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
    connect(this, &QLineEdit::textEdited, this, [this] {
        TApplication::Instance()->Guard([this] { UserEdited(); });
    });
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

void TDBEdit::ApplyReadOnly() { QLineEdit::setReadOnly(m_readOnly || !m_link->CanModify()); }

void TDBEdit::ApplyMaxLength()
{
    int length = m_maxLength;
    if (length < 0) {
        TField *field = Field();
        length = field && field->DataType() == TFieldType::String ? field->Size : 0;
    }
    // QLineEdit's own default stands for "no limit".
    QLineEdit::setMaxLength(length > 0 ? length : 32767);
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
