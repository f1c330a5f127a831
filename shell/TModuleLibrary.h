#pragma once

#include <QLibrary>
#include <QString>
#include <QWidget>

// The module RArEzadu.vqmx as the host loads it: the library, its exports and one opening.
class TModuleLibrary {
public:
    struct Session {
        QString protocol, alias, server, user, password, company, parameters, versionAndDate;
    };

    explicit TModuleLibrary(const QString &file);
    ~TModuleLibrary(); // unloads the module before the library goes

    // Loads the library and resolves the exports; false with ErrorString() otherwise.
    bool Open();
    QString ErrorString() const { return m_error; }

    // Opens the module for the session and returns its main form (errors are the host
    // framework's exceptions). Unload() releases it; it must run before the form's parent goes.
    QWidget *Load(const Session &session);
    void Unload();
    void Resize(int width, int height);

private:
    using LoadFn = quintptr (*)(void *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                const char16_t *, const char16_t *, const char16_t *, const char16_t *);
    using UnloadFn = void (*)();
    using ResizeFn = void (*)(int, int);

    QLibrary m_library;
    QString m_error;
    LoadFn m_load = nullptr;
    UnloadFn m_unload = nullptr;
    ResizeFn m_resize = nullptr;
    bool m_loaded = false;
};
