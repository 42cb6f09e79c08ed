#pragma once

// The one setter shape of observable objects: assignIfChanged stores the value and says whether
// it really changed, so the caller signals only then. same(old, new) decides what counts as a
// change (texts compared as the record compares them).
template <typename T, typename Same>
bool assignIfChanged(T &field, const T &value, Same same)
{
    if (same(field, value))
        return false;
    field = value;
    return true;
}

template <typename T>
bool assignIfChanged(T &field, const T &value)
{
    return assignIfChanged(field, value, [](const T &a, const T &b) { return a == b; });
}

// A record's setter: the field's signal and changed(), both only on a real change.
#define TAVO_RECORD_SETTER(Class, Setter, Type, member, signal)                                                \
    void Class::Setter(Type value)                                                                             \
    {                                                                                                          \
        if (assignIfChanged(member, value)) {                                                                  \
            emit signal();                                                                                     \
            emit changed();                                                                                    \
        }                                                                                                      \
    }
