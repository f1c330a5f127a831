#pragma once

#include "BrovanHostGlobal.h"
#include "TDataLink.h"

#include <QColor>
#include <QLineEdit>
#include <functional>

class TDataSource;
class TField;

// The colour of inactive captions: the background of shaded (computed, read-only) boxes.
inline QColor clInactiveCaption() { return QColor(191, 205, 219); }

// A data-aware edit box. It shows the field's edit text while it has the focus and its display
// text otherwise (money format for currency fields). The first keystroke that changes the text
// puts the dataset into edit state (insert when it is empty); the text is written to the field
// when the box loses the focus or Enter is pressed. A text the field refuses is shown in the
// error display, the focus stays in the box and the field keeps its value. Escape undoes the
// typing.
class BROVANHOST_EXPORT TDBEdit : public QLineEdit, public TDataControl {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    // Refuses edits even when the field could be changed. Calculated and read-only fields and
    // datasets that cannot be modified are refused anyway.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Background colour; shaded means clInactiveCaption.
    QColor Color() const;
    void SetColor(const QColor &color);
    bool Shaded() const { return m_shaded; }
    void SetShaded(bool shaded);

    // Longest text accepted: -1 (the default) takes the size of a text field, 0 means no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);

    // The user typed a text that is not written yet.
    bool Modified() const { return m_modified; }

    // Runs when the focus leaves the box, after its value was written.
    std::function<void(QObject *Sender)> OnExit;

    TDataLink *DataLink() override { return m_link; }
    void UpdateRecord() override;
    // Shows the field's value again, dropping what was typed.
    void Reset();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DataChange(TField *field);
    void StateChange();
    void LoadText();
    void ApplyReadOnly();
    void ApplyMaxLength();
    void UserEdited();

    TDataLink *m_link;
    bool m_readOnly = false;
    bool m_shaded = false;
    int m_maxLength = -1;
    bool m_modified = false;
    bool m_loading = false;
    bool m_focused = false; // got a focus-in that the coming focus-out belongs to
};
