#pragma once

#include <QMainWindow>
#include <functional>

// The host's window: the module's main form is its central widget; every resize of the window
// is handed to the module, which passes it on to its base form.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static QString Title(); // "BrovaN — Detalle Liquidación Comisariato y Bonos"

    explicit TMainWindow(QWidget *parent = nullptr);

    void Embed(QWidget *form);
    std::function<void(int width, int height)> OnFormResize;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
