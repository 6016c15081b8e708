/*
 * Keeps a single sign-in token in the desktop's credential store through libsecret's blocking
 * calls. All three commands address the entry by the same schema and attribute values, so they
 * must change together or a stored token is no longer found. Each call's error is taken into an
 * owning pointer at once and turned into a message that names the failed step.
 */
#include "secret_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace korvel::secret {

using shell::App;
using shell::ArgReader;
using shell::Json;
using shell::make_error;
using shell::Result;
using shell::Route;

namespace {

const SecretSchema* schema() {
    // The schema's name takes part in the matching, so renaming it would hide tokens already
    // stored. The null entry ends the attribute list.
    static const SecretSchema kSchema = {
        "io.korvel.space.SignInToken",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &kSchema;
}

using ErrorPtr = shell::GErrorPtr;
// The answer of a lookup lies in memory that is never swapped out, and is wiped when freed.
using PasswordPtr = shell::ReleasingPtr<gchar, secret_password_free>;

// libsecret's messages speak of the bus and the keyring, never of the secret itself.
shell::Error failure(const char* what, const ErrorPtr& error) {
    return make_error(std::string("The credential store could not ") + what +
                      " the sign-in token: " + (error ? error->message : "unknown error"));
}

class SecretPlugin final : public shell::TablePlugin {
public:
    SecretPlugin() {
        command("get", Route::Blocking, [](const ArgReader&, App& app) -> Result<Json> {
            GError* raw = nullptr;
            // The first null means no cancellation; the last one ends the list of attribute names
            // and values and must stay.
            PasswordPtr token(secret_password_lookup_nonpageable_sync(
                schema(), nullptr, &raw, "service", app.config().identifier.c_str(), "entry", kEntryName, nullptr));
            ErrorPtr error(raw);
            // Has to be checked before the token: the lookup returns null both on failure and when
            // there is no entry.
            if (error) return failure("read", error);
            if (!token) return Json(nullptr);
            return Json(std::string(token.get()));
        });
        command("set", Route::Blocking, [](const ArgReader& args, App& app) -> Result<Json> {
            auto token = args.required<std::string>("token");
            if (!token) return token.error();
            if (token->empty()) return make_error("The sign-in token to store is empty.");
            GError* raw = nullptr;
            // The label is what keyring programs display; lookups do not use it.
            const std::string label = app.config().product_name + " sign-in token";
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token->c_str(), nullptr,
                                       &raw, "service", app.config().identifier.c_str(), "entry", kEntryName, nullptr);
            ErrorPtr error(raw);
            if (error) return failure("store", error);
            return Json(nullptr);
        });
        command("delete", Route::Blocking, [](const ArgReader&, App& app) -> Result<Json> {
            GError* raw = nullptr;
            // Returns false without an error when nothing matched, so success is judged by the
            // error alone.
            secret_password_clear_sync(schema(), nullptr, &raw, "service", app.config().identifier.c_str(), "entry",
                                       kEntryName, nullptr);
            ErrorPtr error(raw);
            if (error) return failure("delete", error);
            return Json(nullptr);
        });
    }
    std::string name() const override { return "secret"; }
};

}  // namespace

std::unique_ptr<shell::Plugin> make_secret_plugin() { return std::make_unique<SecretPlugin>(); }

}  // namespace korvel::secret
