#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace convex {

// An ordered map whose copies share reference-counted nodes (an AVL tree). Copying costs two
// words; a write copies only the nodes on its path that another copy still holds, and changes
// nodes held by this copy alone in place, so earlier copies never see later changes.
template <typename Key, typename Mapped>
class PersistentMap {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const Mapped *find(const Key &key) const
    {
        const Node *node = m_root.get();
        while (node) {
            if (key < node->key)
                node = node->left.get();
            else if (node->key < key)
                node = node->right.get();
            else
                return &node->mapped;
        }
        return nullptr;
    }
    bool contains(const Key &key) const { return find(key) != nullptr; }

    // Inserts or replaces; true when the key was new.
    bool insert(Key key, Mapped mapped)
    {
        const bool added = insertAt(m_root, std::move(key), std::move(mapped));
        m_size += added ? 1 : 0;
        return added;
    }

    // True when the key was there.
    bool erase(const Key &key)
    {
        if (!contains(key))
            return false;
        eraseAt(m_root, key);
        --m_size;
        return true;
    }

    // Visits the entries in ascending key order.
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        walk(m_root.get(), visit);
    }

private:
    struct Node {
        Key key;
        Mapped mapped;
        std::shared_ptr<Node> left;
        std::shared_ptr<Node> right;
        int height = 1;
    };
    using Pointer = std::shared_ptr<Node>;

    Pointer m_root;
    std::size_t m_size = 0;

    // The node in `slot`, made private to this copy first when another copy shares it.
    static Node *own(Pointer &slot)
    {
        if (slot.use_count() != 1)
            slot = std::make_shared<Node>(*slot);
        return slot.get();
    }

    static int height(const Pointer &node) { return node ? node->height : 0; }
    static void update(Node *node) { node->height = 1 + std::max(height(node->left), height(node->right)); }

    static void rotateRight(Pointer &slot)
    {
        own(slot->left);
        Pointer top = std::move(slot);
        Pointer left = std::move(top->left);
        top->left = std::move(left->right);
        update(top.get());
        left->right = std::move(top);
        update(left.get());
        slot = std::move(left);
    }

    static void rotateLeft(Pointer &slot)
    {
        own(slot->right);
        Pointer top = std::move(slot);
        Pointer right = std::move(top->right);
        top->right = std::move(right->left);
        update(top.get());
        right->left = std::move(top);
        update(right.get());
        slot = std::move(right);
    }

    // `slot` is owned by this copy.
    static void rebalance(Pointer &slot)
    {
        Node *node = slot.get();
        const int balance = height(node->left) - height(node->right);
        if (balance > 1) {
            if (height(node->left->left) < height(node->left->right)) {
                own(node->left);
                rotateLeft(node->left);
            }
            rotateRight(slot);
        } else if (balance < -1) {
            if (height(node->right->right) < height(node->right->left)) {
                own(node->right);
                rotateRight(node->right);
            }
            rotateLeft(slot);
        } else {
            update(node);
        }
    }

    static bool insertAt(Pointer &slot, Key &&key, Mapped &&mapped)
    {
        if (!slot) {
            slot = std::make_shared<Node>(Node{std::move(key), std::move(mapped), nullptr, nullptr, 1});
            return true;
        }
        Node *node = own(slot);
        bool added;
        if (key < node->key) {
            added = insertAt(node->left, std::move(key), std::move(mapped));
        } else if (node->key < key) {
            added = insertAt(node->right, std::move(key), std::move(mapped));
        } else {
            node->mapped = std::move(mapped);
            return false;
        }
        rebalance(slot);
        return added;
    }

    // Moves the smallest entry of a non-empty subtree out into `key` and `mapped`.
    static void takeSmallest(Pointer &slot, Key &key, Mapped &mapped)
    {
        Node *node = own(slot);
        if (!node->left) {
            key = std::move(node->key);
            mapped = std::move(node->mapped);
            Pointer right = node->right;
            slot = std::move(right);
            return;
        }
        takeSmallest(node->left, key, mapped);
        rebalance(slot);
    }

    // The key is known to be present.
    static void eraseAt(Pointer &slot, const Key &key)
    {
        Node *node = own(slot);
        if (key < node->key) {
            eraseAt(node->left, key);
        } else if (node->key < key) {
            eraseAt(node->right, key);
        } else if (!node->left || !node->right) {
            Pointer child = node->left ? node->left : node->right;
            slot = std::move(child);
            return;
        } else {
            takeSmallest(node->right, node->key, node->mapped);
        }
        rebalance(slot);
    }

    template <typename Visit>
    static void walk(const Node *node, Visit &visit)
    {
        if (!node)
            return;
        walk(node->left.get(), visit);
        visit(node->key, node->mapped);
        walk(node->right.get(), visit);
    }
};

// An ordered set over the same shared nodes.
template <typename Key>
class PersistentSet {
public:
    std::size_t size() const { return m_map.size(); }
    bool contains(const Key &key) const { return m_map.contains(key); }
    // True when the key was new.
    bool insert(Key key) { return m_map.insert(std::move(key), Present{}); }
    bool erase(const Key &key) { return m_map.erase(key); }
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        m_map.forEach([&visit](const Key &key, const Present &) { visit(key); });
    }

private:
    struct Present { };
    PersistentMap<Key, Present> m_map;
};

} // namespace convex
