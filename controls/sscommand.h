// SPDX-License-Identifier: GPL-3.0-or-later
// The raised, bevelled push button the windows use for every command.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPushButton>

#include <optional>

// WCAG's relative luminance of a colour and the contrast ratio of two.
double relative_luminance(const QColor& c);
double contrast_ratio(const QColor& a, const QColor& b);
// The least contrast a caption's glyphs keep with what lies next to them
// (WCAG's figure for large text).
inline constexpr double kMinCaptionContrast = 3.0;
// The edge drawn beside a caption of this colour on the grey face: none
// when the face alone gives the contrast, else the grey nearest the face
// that still gives it.
std::optional<QColor> caption_edge(const QColor& caption);
// Where that edge lies, one pixel off the glyphs: a darker edge is a shadow
// below and to the right, a lighter one a highlight above and to the left,
// as light falls on the bevel. One side only: an edge on all eight sides
// fills the one-pixel gaps between the strokes of dense kanji (焼, 揚) and
// turns them into blots at 1x.
QPoint caption_edge_offset(const QColor& caption, const QColor& edge);
// The grey face of the buttons.
QColor button_face();
// The colour of the focus marks (a frame round the button and a dotted
// rectangle inside it); it stands out from the grey face far beyond 3:1.
inline const QColor kFocusMarkColor(Qt::black);

class SSCommand : public QPushButton {
    Q_OBJECT
    // The caption's colour; layouts set it with stdset="0".
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
public:
    explicit SSCommand(QWidget* parent = nullptr);

    QColor foreColor() const { return fore_; }
    void setForeColor(const QColor& c);

signals:
    // Every movement of the pointer over the button, not only its arrival.
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Enter and Return click the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    // A hidden button takes no clicks, even from events sent to it directly.
    bool hitButton(const QPoint& pos) const override;

private:
    QColor fore_ = Qt::black;
};
