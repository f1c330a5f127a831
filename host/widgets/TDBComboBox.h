#pragma once

#include "BrovanHostGlobal.h"
#include "TDataLink.h"

#include <QChar>
#include <QComboBox>
#include <functional>

class TDataSource;
class TField;

// A data-aware list box (no free text). The form fills the items; the box selects the item whose
// text equals the field's text (none when no item does). When the user picks an item, the
// dataset goes into edit state and the item's text is handed to the field, whose text
// conversion turns it into the stored value.
class BROVANHOST_EXPORT TDBComboBox : public QComboBox, public TDataControl {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    ~TDBComboBox() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Runs after the user picked an item and it was written to the field.
    std::function<void(QObject *Sender)> OnChange;
    // Runs for every typed character before it takes effect; setting `key` to QChar(0) discards
    // it, another character replaces it.
    std::function<void(QObject *Sender, QChar &key)> OnKeyPress;
    std::function<void(QObject *Sender)> OnExit;

    TDataLink *DataLink() override { return m_link; }
    // Shows the field's value again.
    void Reset();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ItemPicked(int index);
    // Runs the key handler over the event's characters; false when nothing is left of them.
    bool FilterKeys(QKeyEvent *event, QString &kept);

    TDataLink *m_link;
    bool m_readOnly = false;
};
