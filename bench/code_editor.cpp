// Drives the code editor offscreen over a generated 10,000-line SQL file and reports: text set to
// first coloured frame; a letter typed in line 5,000, key to painted frame (median and 99th
// percentile); opening then closing a nested comment on line 1; and every frame while paging with
// wrapping on. Each figure is printed with its spread over repeated runs and with its target.

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/language/EditorLanguage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString generatedSql(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0: text += QStringLiteral("SELECT c.id, c.name, count(*) AS orders_%1 -- line %1\n").arg(i); break;
        case 1: text += QStringLiteral("FROM customers c JOIN orders o ON o.customer_id = c.id\n"); break;
        case 2: text += QStringLiteral("WHERE o.created_at > '2024-01-%1' AND o.total >= %2.5\n").arg(i % 28 + 1).arg(i); break;
        case 3: text += QStringLiteral("GROUP BY c.id, c.name /* grouped by customer */\n"); break;
        default: text += QStringLiteral("HAVING count(*) >= 3 ORDER BY orders_%1 DESC LIMIT 50;\n").arg(i - 4); break;
        }
    }
    return text;
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Paints the whole viewport into an image.
void paintFrame(CodeView &view, QImage &frame)
{
    frame.fill(Qt::transparent);
    view.viewport()->render(&frame);
}

// Lets the window paint what the change made dirty, as the next frame does.
void paintPendingFrame()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(const char *name, std::vector<double> runs, const char *target)
{
    std::sort(runs.begin(), runs.end());
    std::printf("%-44s median %7.2f ms  min %7.2f  max %7.2f  (n=%zu)  target %s\n", name, percentile(runs, 0.5),
                runs.front(), runs.back(), runs.size(), target);
}

std::unique_ptr<CodeView> makeView(bool wrap)
{
    auto view = std::make_unique<CodeView>(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{wrap, false},
                                           CodeEditorTypes::IndentationConfiguration{}, Theme::standardLight(),
                                           nullptr, nullptr);
    view->resize(900, 700);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = generatedSql(10000);
    std::printf("code editor benchmark: %d lines, %lld UTF-16 units\n", 10000, static_cast<long long>(text.size()));

    std::vector<double> setRuns;
    for (int run = 0; run < 7; ++run) {
        auto view = makeView(true);
        QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        view->setString(text);
        paintFrame(*view, frame);
        setRuns.push_back(milliseconds(timer));
    }
    report("text set to first coloured frame", setRuns, "< 150 ms");

    auto view = makeView(true);
    view->setString(text);
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const qint64 line5000 = view->codeStorageDelegate()->lineMap.entry(5000)->range.location + 7;
    view->setSelectedRanges({{line5000, 0}});
    paintFrame(*view, frame);
    std::vector<double> keystrokes;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->insertText(QStringLiteral("x"));
        paintPendingFrame();
        keystrokes.push_back(milliseconds(timer));
    }
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f  (n=%zu)  target median < 2 ms, p99 < 8 ms\n",
                "letter typed in line 5,000, key to frame", percentile(keystrokes, 0.5),
                percentile(keystrokes, 0.99), *std::max_element(keystrokes.begin(), keystrokes.end()),
                keystrokes.size());

    std::vector<double> opening;
    std::vector<double> closing;
    for (int run = 0; run < 5; ++run) {
        auto commented = makeView(true);
        commented->setString(text);
        QImage commentFrame(commented->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        paintFrame(*commented, commentFrame);
        const qint64 start = commented->codeStorageDelegate()->lineMap.entry(1)->range.location;
        QElapsedTimer timer;
        timer.start();
        commented->insertText(QStringLiteral("/*"), CharacterRange{start, 0});
        paintFrame(*commented, commentFrame);
        opening.push_back(milliseconds(timer));
        timer.restart();
        commented->insertText(QStringLiteral("*/"), CharacterRange{start + 2, 0});
        paintFrame(*commented, commentFrame);
        closing.push_back(milliseconds(timer));
    }
    report("opening a nested comment on line 1", opening, "< 100 ms");
    report("closing it again", closing, "< 100 ms");

    std::vector<double> pages;
    view->setSelectedRanges({{0, 0}});
    view->setVerticalScrollPosition(0);
    const int page = view->viewport()->height();
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + page);
        paintFrame(*view, frame);
        pages.push_back(milliseconds(timer));
    }
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f  (n=%zu)  target every frame < 16 ms\n",
                "paging with wrapping on, per frame", percentile(pages, 0.5), percentile(pages, 0.99),
                *std::max_element(pages.begin(), pages.end()), pages.size());
    return 0;
}
