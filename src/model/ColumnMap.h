/*
 * Keeps keys and values in two parallel lists, where position i of one belongs to position i of
 * the other, so entries read back in the order they were first inserted. Lookups by key go through
 * indexOf, a linear scan that suits small maps and needs only equality on the key, no hash or
 * ordering. Inserting goes through emplace, which looks for the key first and so keeps keys
 * unique. Pointers, references and iterators refer to the map's own storage and are for use before
 * its next change.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A small insertion-ordered map from column name to T (filters, inserted rows, changes, the
// cells of a row to write).
template <typename T>
class ColumnMap {
public:
    struct Entry {
        // References into the map, not copies: an Entry must not outlive the map or be kept across
        // an insert or remove.
        const QString &key;
        const T &value;
    };

    class const_iterator {
    public:
        using difference_type = qsizetype;
        using value_type = Entry;
        // Holds the map's address and a position, so the map must stay in place while the iterator
        // is used.
        const_iterator(const ColumnMap *map, qsizetype index) : m_map(map), m_index(index) { }
        Entry operator*() const { return Entry{m_map->keyAt(m_index), m_map->valueAt(m_index)}; }
        const QString &key() const { return m_map->keyAt(m_index); }
        const T &value() const { return m_map->valueAt(m_index); }
        const_iterator &operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++m_index; return copy; }
        // Compares positions only, so both iterators must come from the same map.
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

    private:
        const ColumnMap *m_map;
        qsizetype m_index;
    };

    ColumnMap() = default;
    ColumnMap(std::initializer_list<std::pair<QString, T>> entries)
    {
        for (const auto &[key, value] : entries)
            insert(key, value);
    }

    qsizetype size() const { return m_values.size(); }
    qsizetype count() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }

    const QString &keyAt(qsizetype index) const { return m_keys.at(index); }
    const T &valueAt(qsizetype index) const { return m_values.at(index); }

    // Position of key, or -1. hint: the position where the key probably is.
    qsizetype indexOf(const QString &key, qsizetype hint = -1) const
    {
        const qsizetype n = m_values.size();
        // A right hint saves the scan; a wrong or out-of-range one, the default -1 included, only
        // costs the full search.
        if (hint >= 0 && hint < n && m_keys.at(hint) == key)
            return hint;
        for (qsizetype i = 0; i < n; ++i) {
            if (m_keys.at(i) == key)
                return i;
        }
        return -1;
    }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    // nullptr when the key is absent.
    const T *find(const QString &key, qsizetype hint = -1) const
    {
        const qsizetype i = indexOf(key, hint);
        // The pointer leads into m_values, so use it before the map is changed.
        return i < 0 ? nullptr : &m_values.at(i);
    }
    std::optional<T> value(const QString &key) const
    {
        const T *found = find(key);
        return found ? std::optional<T>(*found) : std::nullopt;
    }
    T value(const QString &key, const T &defaultValue) const
    {
        const T *found = find(key);
        return found ? *found : defaultValue;
    }

    const QStringList &keys() const { return m_keys; }
    const QList<T> &values() const { return m_values; }

    // Replaces the value of an existing key; otherwise appends the entry.
    void insert(const QString &key, const T &value) { emplace(key, value); }
    void insert(const QString &key, T &&value) { emplace(key, std::move(value)); }

    // Removes key; true when it was present.
    bool remove(const QString &key)
    {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return false;
        // Both lists drop the same position, or later keys would pair with the wrong values.
        m_keys.removeAt(i);
        m_values.removeAt(i);
        return true;
    }
    void clear()
    {
        m_keys.clear();
        m_values.clear();
    }
    void reserve(qsizetype size) { m_values.reserve(size); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_values.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Same key set with equal values, in any order.
    friend bool operator==(const ColumnMap &a, const ColumnMap &b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Equal sizes and unique keys make a check in one direction enough. Position i is the
            // hint, so maps in the same order compare without scanning; for {a, b} against {b, a},
            // the hint 0 misses a and the scan finds it at 1.
            const T *other = b.find(a.keyAt(i), i);
            if (!other || !(*other == a.valueAt(i)))
                return false;
        }
        return true;
    }
    friend bool operator!=(const ColumnMap &a, const ColumnMap &b) { return !(a == b); }

private:
    template <typename V>
    void emplace(const QString &key, V &&value)
    {
        const qsizetype existing = indexOf(key);
        if (existing >= 0) {
            // The key keeps its place: setting a again in {a, b} leaves the order a, b.
            m_values[existing] = std::forward<V>(value);
            return;
        }
        m_keys.append(key);
        m_values.append(std::forward<V>(value));
    }
    QStringList m_keys;
    QList<T> m_values;
};
