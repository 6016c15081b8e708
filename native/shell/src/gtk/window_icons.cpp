/*
 * Decodes each bundled PNG into a pixbuf and hands the list to GTK as the default window icons. An
 * icon that fails to decode is reported on stderr and skipped, so the others still count; with no
 * usable picture the default list stays untouched.
 */
#include "window_icons.hpp"

#include "korvel/shell/icons.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace korvel::shell {

void use_bundled_icons_for_every_window() {
    GList* pixbufs = nullptr;
    for (const auto& icon : bundled_icons()) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
        gsize length = 0;
        const auto* data = static_cast<const guchar*>(g_bytes_get_data(icon.png.get(), &length));
        GError* error = nullptr;
        const bool loaded = loader && gdk_pixbuf_loader_write(loader.get(), data, length, &error) &&
                            gdk_pixbuf_loader_close(loader.get(), &error);
        GErrorPtr owned(error);
        GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
        if (!pixbuf) {
            std::fprintf(stderr, "[shell] the %dx%d icon could not be read: %s\n", icon.size, icon.size,
                         owned ? owned->message : "no picture");
            continue;
        }
        // The loader owns its pixbuf and is released at the end of this turn, so the list needs a
        // reference of its own.
        pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
    }
    if (!pixbufs) return;
    gtk_window_set_default_icon_list(pixbufs);  // takes its own references
    g_list_free_full(pixbufs, g_object_unref);
}

}  // namespace korvel::shell
