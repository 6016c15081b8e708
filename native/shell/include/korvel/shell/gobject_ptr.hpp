#pragma once
// Owning pointers for GLib and GObject references: each reference taken is given back by its
// owner, however the scope ends.

#include <glib-object.h>

#include <memory>

namespace korvel::shell {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer data) const { g_free(data); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};

using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes) g_bytes_unref(bytes);
    }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// For a type with a release function of its own (webkit_user_script_unref, g_uri_unref...):
// ReleasingPtr<WebKitUserScript, webkit_user_script_unref>.
template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* object) const {
        if (object) Release(object);
    }
};

template <class T, auto Release>
using ReleasingPtr = std::unique_ptr<T, ReleaseWith<Release>>;

using GUriPtr = ReleasingPtr<GUri, g_uri_unref>;
using GSourcePtr = ReleasingPtr<GSource, g_source_unref>;

}  // namespace korvel::shell
