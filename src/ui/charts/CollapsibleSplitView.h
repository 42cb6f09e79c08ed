#pragma once

#include <QSplitter>

// The chart editor's outer split: while hideDivider is set its handle takes no room and paints
// nothing, so a collapsed column panel leaves no line behind.
class CollapsibleSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit CollapsibleSplitView(QWidget *parent = nullptr);

    bool hideDivider() const { return m_hideDivider; }
    void setHideDivider(bool hide);
    int dividerThickness() const { return m_hideDivider ? 0 : m_shownThickness; }

protected:
    QSplitterHandle *createHandle() override;

private:
    bool m_hideDivider = false;
    int m_shownThickness;
};
