#pragma once

#include <QToolButton>

class QVariantAnimation;
class Spinner;

// The pill of the toolbar's environment switcher: the environment's name and a chevron, or a
// spinner while the environments load; it lights up under the pointer. The caller sets its menu.
class EnvironmentMenuLabel : public QToolButton {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 32;
    static constexpr int hoverDurationMs = 200;

    explicit EnvironmentMenuLabel(QWidget *parent = nullptr);

    QString title() const { return text(); }
    bool isLoading() const { return m_loading; }
    void setTitle(const QString &title, bool isLoading);

    bool isHovering() const { return m_hovering; }
    // How far the hover background has faded in (0..1).
    qreal hoverProgress() const { return m_hover; }
    // The hover background at full strength for the appearance.
    static QColor hoverColor(bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    bool m_loading = false;
    bool m_hovering = false;
    qreal m_hover = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
    Spinner *m_spinner = nullptr;
};
