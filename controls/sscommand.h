// The raised, bevelled push button the windows use for every command.
#pragma once

#include <QColor>
#include <QPushButton>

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
    // A hidden button takes no clicks, even from events sent to it directly.
    bool hitButton(const QPoint& pos) const override;

private:
    QColor fore_ = Qt::black;
};
