#include "ui/agent/markdown/CodeBlockView.h"

#include "ui/agent/markdown/BlockPainting.h"
#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int codeInset = 12;
constexpr int copyButtonSide = 20;

QString shownLanguage(const QString &language)
{
    return language.isEmpty() ? QStringLiteral("code") : language;
}

QFont languageFont()
{
    return ViewStyle::font(11, QFont::Medium);
}

} // namespace

CodeBlockView::CodeBlockView(const QString &code, const QString &language, QWidget *parent)
    : QWidget(parent),
      m_languageText(shownLanguage(language)),
      m_copyButton(new IconButton(ButtonStyle::SearchClearButtonStyle, QStringLiteral("doc.on.doc"), this)),
      m_piecesColumn(new QVBoxLayout),
      m_currentCode(code)
{
    m_copyButton->setSymbolSize(13);
    m_copyButton->setFixedSize(copyButtonSide, copyButtonSide);
    m_copyButton->setTint(SystemColor::secondaryLabel);
    m_copyButton->setTooltipText(tr("Copy code"));
    connect(m_copyButton, &QAbstractButton::clicked, this, &CodeBlockView::copyCode);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(codeInset, headerHeight + 8, codeInset, codeInset);
    // One more line adds the same height in one label or the next, so the pieces stand flush.
    m_piecesColumn->setContentsMargins(0, 0, 0, 0);
    m_piecesColumn->setSpacing(0);
    layout->addLayout(m_piecesColumn);
    setCode(code);
}

void CodeBlockView::update(const QString &code, const QString &language)
{
    m_currentCode = code;
    setCode(code);
    m_languageText = shownLanguage(language);
    updateGeometry();
    QWidget::update();
}

void CodeBlockView::setCode(const QString &code)
{
    QStringList texts;
    const QList<QStringView> lines = QStringView(code).split(u'\n');
    if (code.isEmpty())
        texts.append(QString());
    for (qsizetype first = 0; !code.isEmpty() && first < lines.size(); first += linesPerPiece) {
        const qsizetype last = std::min(lines.size(), first + linesPerPiece) - 1;
        const qsizetype start = lines[first].data() - code.constData();
        const qsizetype end = lines[last].data() - code.constData() + lines[last].size();
        texts.append(code.mid(start, end - start));
    }
    // A block that grew while streaming keeps the pieces whose lines are the same.
    while (m_pieces.size() > texts.size()) {
        delete m_pieces.takeLast();
        m_pieceTexts.removeLast();
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i == m_pieces.size()) {
            m_pieces.append(new MarkdownLabel(this));
            m_pieceTexts.append(QString());
            m_piecesColumn->addWidget(m_pieces.last());
            m_pieces.last()->show();
        } else if (m_pieceTexts[i] == texts[i]) {
            continue;
        }
        if (i == 0)
            m_pieces[i]->setPlainText(texts[i], codeFont(), SystemColor::label);
        else
            m_pieces[i]->setDeferredPlainText(texts[i], codeFont(), SystemColor::label);
        m_pieceTexts[i] = texts[i];
    }
}

QFont CodeBlockView::codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

void CodeBlockView::copyCode()
{
    QGuiApplication::clipboard()->setText(m_currentCode);
    const std::optional<ColorRole> resting = m_copyButton->tint();
    m_copyButton->setTint(SystemColor::controlAccent);
    QPointer<IconButton> button = m_copyButton;
    QTimer::singleShot(copyFeedbackMilliseconds, this, [button, resting] {
        if (button)
            button->setTint(resting);
    });
}

void CodeBlockView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor tint = block_painting::contrastTint(dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(box);
    painter.fillRect(rect(), SystemColors::withOpacity(tint, dark ? 0.08 : 0.04));
    painter.fillRect(QRect(0, 0, width(), headerHeight), SystemColors::withOpacity(tint, dark ? 0.12 : 0.06));
    painter.setFont(languageFont());
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    const int languageRight = m_copyButton->geometry().left() - 8;
    painter.drawText(QRect(12, 0, std::max(0, languageRight - 12), headerHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(languageFont()).elidedText(m_languageText, Qt::ElideRight, std::max(0, languageRight - 12)));
}

void CodeBlockView::resizeEvent(QResizeEvent *event)
{
    m_copyButton->move(width() - 8 - copyButtonSide, (headerHeight - copyButtonSide) / 2);
    QWidget::resizeEvent(event);
}
