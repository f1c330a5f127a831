#pragma once

#include "BrovanHostGlobal.h"

#include <QFlags>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QToolButton;
class TDataSet;
class TDataSource;

// The record navigator: a row of buttons that move through, insert, delete, edit, post, cancel
// and reread the records of a data source. Each button is enabled only when it can act. Every
// click runs inside the application's guard, so a failure (a refused post) shows in the error
// display and the dataset stays as the failure left it.
class BROVANHOST_EXPORT TKNavegador : public QWidget {
    Q_OBJECT
public:
    enum TNavigateBtn : unsigned {
        nbFirst = 0x001,
        nbPrior = 0x002,
        nbNext = 0x004,
        nbLast = 0x008,
        nbInsert = 0x010,
        nbDelete = 0x020,
        nbEdit = 0x040,
        nbPost = 0x080,
        nbCancel = 0x100,
        nbRefresh = 0x200,
    };
    Q_DECLARE_FLAGS(TButtonSet, TNavigateBtn)
    static constexpr TButtonSet AllButtons()
    {
        return TButtonSet(nbFirst | nbPrior | nbNext | nbLast | nbInsert | nbDelete | nbEdit | nbPost | nbCancel |
                          nbRefresh);
    }

    explicit TKNavegador(QWidget *parent = nullptr);
    ~TKNavegador() override;

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;

    TButtonSet VisibleButtons() const { return m_visible; }
    void SetVisibleButtons(TButtonSet buttons);

    // One hint per button in button order; missing or empty entries take the built-in hint.
    QStringList Hints() const { return m_hints; }
    void SetHints(const QStringList &hints);

    // The keys that do what a button does, named in its tooltip ("Grabar cambios (Ctrl+S)").
    void SetShortcut(TNavigateBtn button, const QKeySequence &keys);

    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);

    // Asks "¿Borrar el registro?" before a delete.
    bool ConfirmDelete = true;

    QToolButton *Button(TNavigateBtn button) const;

    // Does what the button does, as a click would (without the guard: errors are thrown).
    void BtnClick(TNavigateBtn button);

    // Runs before a button acts; throwing EAbort stops it.
    std::function<void(TKNavegador *Sender, TNavigateBtn button)> BeforeAction;
    // Runs after a button acted.
    std::function<void(TKNavegador *Sender, TNavigateBtn button)> OnClick;

    // Recomputes which buttons are enabled (the data source's notifications call it).
    void UpdateButtons();

private:
    void Connect();
    void ApplyHints();

    QList<QToolButton *> m_buttons; // in button order
    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    TButtonSet m_visible = AllButtons();
    QStringList m_hints;
    QHash<unsigned, QKeySequence> m_shortcuts;
    bool m_flat = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TKNavegador::TButtonSet)
