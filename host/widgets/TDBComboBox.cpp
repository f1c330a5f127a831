/*
 * Shows a field's value as the selected item of a fixed list and writes the user's pick back to
 * the field. The data link reports changes, which Reset turns into a selection; a pick runs
 * through ItemPicked, which asks for edit state, hands over the text and then shows the field
 * again. Typed characters pass through FilterKeys both in the closed box and in its open list.
 */
#include "TDBComboBox.h"

#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

TDBComboBox::TDBComboBox(QWidget *parent) : QComboBox(parent), m_link(new TDataLink(this))
{
    setEditable(false);
    // A null field stands for a change of the whole record and reloads the box as well.
    m_link->OnDataChange = [this](TField *field) {
        if (!field || field == Field())
            Reset();
    };
    // Qt emits activated for the user's choice and not for setCurrentIndex, so Reset doesn't write
    // to the field.
    connect(this, &QComboBox::activated, this, &TDBComboBox::ItemPicked);
    // Typing into the open list searches it too: the key handler sees those characters as well.
    view()->installEventFilter(this);
}

TDBComboBox::~TDBComboBox() = default;

TDataSource *TDBComboBox::DataSource() const { return m_link->DataSource(); }
void TDBComboBox::SetDataSource(TDataSource *source) { m_link->SetDataSource(source); }
QString TDBComboBox::DataField() const { return m_link->FieldName(); }
void TDBComboBox::SetDataField(const QString &fieldName) { m_link->SetFieldName(fieldName); }
TField *TDBComboBox::Field() const { return m_link->Field(); }

void TDBComboBox::Reset()
{
    TField *field = Field();
    setCurrentIndex(field ? findText(field->Text()) : -1);
}

void TDBComboBox::keyPressEvent(QKeyEvent *event)
{
    QString kept;
    if (!FilterKeys(event, kept)) {
        event->accept();
        return;
    }
    if (kept != event->text()) {
        // The copy carries the characters the handler left; key code and modifiers remain those of
        // the key pressed.
        QKeyEvent replaced(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                           ushort(event->count()));
        QComboBox::keyPressEvent(&replaced);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Opening the list or switching windows is not leaving the box.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (OnExit)
        TApplication::Instance()->Guard([this] { OnExit(this); });
}

bool TDBComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        QString kept;
        if (!FilterKeys(keyEvent, kept))
            return true;
        if (kept != keyEvent->text()) {
            // The list's own search runs on the replaced characters.
            view()->keyboardSearch(kept);
            // Stops the event here, or the list would search for the original characters too.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

bool TDBComboBox::FilterKeys(QKeyEvent *event, QString &kept)
{
    const QString typed = event->text();
    kept = typed;
    // Only characters go to the handler; arrows, page keys and the like keep choosing from the list.
    if (!OnKeyPress || typed.isEmpty() || !typed.at(0).isPrint())
        return true;
    kept.clear();
    for (QChar ch : typed) {
        // The handler changes ch by reference: 'a' turned into 'A' is kept as 'A', and QChar(0) is
        // dropped.
        TApplication::Instance()->Guard([&] { OnKeyPress(this, ch); });
        if (!ch.isNull())
            kept.append(ch);
    }
    return !kept.isEmpty();
}

void TDBComboBox::ItemPicked(int index)
{
    auto *app = TApplication::Instance();
    const QString item = index >= 0 ? itemText(index) : QString();
    bool written = false;
    const bool ok = app->Guard([&] {
        TField *field = Field();
        // Leaves just the guarded block; written stays false, so the old value is shown again and
        // OnChange doesn't run.
        if (index < 0 || !field || m_readOnly || !m_link->Edit())
            return;
        field->SetText(item);
        written = true;
    });
    // Show what the field holds now: the picked item, or the old value when it was refused.
    app->Guard([this] { Reset(); });
    // Comes after Reset, so the handler finds the box already showing the field's value.
    if (ok && written && OnChange)
        app->Guard([this] { OnChange(this); });
}
