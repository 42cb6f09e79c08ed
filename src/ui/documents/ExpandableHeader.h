#pragma once

#include <QWidget>

#include <functional>

class DocumentTreeTextPart;

// The chevron and key of a foldable tree line: "chevron.down" while unfolded, "chevron.right"
// while folded, then the key and ":" with the key hover highlight (the chevron is never
// highlighted).
class ExpandableHeader : public QWidget {
    Q_OBJECT
public:
    explicit ExpandableHeader(const QString &key, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    // Set by the owning line; the header only shows it.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_isExpanded; }
    QString chevronSymbolName() const;

    // The owner's key-hover state, written as the pointer enters and leaves the key text.
    bool isHoveredKey() const;
    std::function<void(bool hovered)> onHoveredKeyChanged;

    DocumentTreeTextPart *keyPart() const { return m_keyPart; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    bool m_isExpanded = false;
    DocumentTreeTextPart *m_keyPart;
};
