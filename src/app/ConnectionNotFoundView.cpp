/*
 * Builds a centred column of icon, title and message that stands in for a connection's content.
 * The constructor fixes layout, texts and fonts once, while everything that depends on the
 * appearance sits in applyColors(), which runs at the end of construction and again on each
 * appearance change.
 */
#include "app/ConnectionNotFoundView.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QLabel>
#include <QVBoxLayout>

ConnectionNotFoundView::ConnectionNotFoundView(NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(16, 16, 16, 16);
    // Pairs with the equal stretch after the message: the two share the spare height and keep the
    // column vertically centred.
    layout->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(tr("Connection Not Found"), this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_message = new QLabel(tr("This connection tab could not be loaded."), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont bodyFont = m_message->font();
    bodyFont.setPixelSize(13);
    m_message->setFont(bodyFont);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(1);
    // Must come after all three labels exist, since applyColors() uses them without a null check.
    applyColors();
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"),
                            [this](const QVariantMap &) { applyColors(); });
}

void ConnectionNotFoundView::applyColors()
{
    // The tint is part of the rendered pixmap, so a new appearance needs a new pixmap, drawn for
    // the current device pixel ratio.
    m_icon->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle"), 34,
                                          SystemColors::current(SystemColor::systemOrange, this), devicePixelRatioF()));
    // Starts from the label's own palette so that only the text colour changes and the other roles
    // stay.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::label, this));
    m_title->setPalette(titlePalette);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::secondaryLabel, this));
    m_message->setPalette(messagePalette);
}
