#include "platform/SecretServiceLibrary.h"

#include "platform/LazyLibrary.h"

// glib uses "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

LazyLibrary &secretLibrary()
{
    static LazyLibrary library(TAVO_LIBSECRET_SONAME);
    return library;
}

} // namespace

std::optional<std::string> loadSecretServiceLibrary()
{
    return secretLibrary().load();
}

void *secretServiceFunction(const char *name)
{
    return secretLibrary().function(name);
}

void releaseSecretServiceObject(void *object)
{
    // GObject is one of libsecret's own libraries, so the name is looked up through it rather than
    // forwarded under its own name, which other libraries of the process may call.
    static const auto unref = reinterpret_cast<void (*)(gpointer)>(secretLibrary().function("g_object_unref"));
    unref(object);
}

// The functions of libsecret the program calls: the forms taking the attributes as a table, as a
// forwarder cannot pass a variable argument list on.
TAVO_LAZY_FUNCTION(secretLibrary(), GList *, secret_password_searchv_sync,
                   (const SecretSchema *schema, GHashTable *attributes, SecretSearchFlags flags,
                    GCancellable *cancellable, GError **error),
                   (schema, attributes, flags, cancellable, error))
TAVO_LAZY_FUNCTION(secretLibrary(), gboolean, secret_password_storev_sync,
                   (const SecretSchema *schema, GHashTable *attributes, const gchar *collection, const gchar *label,
                    const gchar *password, GCancellable *cancellable, GError **error),
                   (schema, attributes, collection, label, password, cancellable, error))
TAVO_LAZY_FUNCTION(secretLibrary(), gboolean, secret_password_clearv_sync,
                   (const SecretSchema *schema, GHashTable *attributes, GCancellable *cancellable, GError **error),
                   (schema, attributes, cancellable, error))
TAVO_LAZY_FUNCTION(secretLibrary(), SecretValue *, secret_retrievable_retrieve_secret_sync,
                   (SecretRetrievable * self, GCancellable *cancellable, GError **error), (self, cancellable, error))
TAVO_LAZY_FUNCTION(secretLibrary(), const gchar *, secret_value_get, (SecretValue * value, gsize *length),
                   (value, length))
TAVO_LAZY_FUNCTION(secretLibrary(), void, secret_value_unref, (gpointer value), (value))
