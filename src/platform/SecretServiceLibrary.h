#pragma once

#include <optional>
#include <string>

// libsecret is opened the first time a secret is read, written or removed, not at the program's
// start: with it would load GIO, GObject and the libraries they need. The message of the loader
// when it cannot be opened.
std::optional<std::string> loadSecretServiceLibrary();

// Drops a reference to an object libsecret handed out (g_object_unref, found through libsecret).
void releaseSecretServiceObject(void *object);

// A function of GLib, found through libsecret once it is loaded: the program does not link GLib,
// which would load it with every start.
void *secretServiceFunction(const char *name);
