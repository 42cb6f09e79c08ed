#pragma once

// Setters of observable records: store the value and emit the field's signal and changed(),
// both only when the value really changes.
template <typename T>
bool assignIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

#define TAVO_RECORD_SETTER(Class, Setter, Type, member, signal)                                                \
    void Class::Setter(Type value)                                                                             \
    {                                                                                                          \
        if (assignIfChanged(member, value)) {                                                                  \
            emit signal();                                                                                     \
            emit changed();                                                                                    \
        }                                                                                                      \
    }
