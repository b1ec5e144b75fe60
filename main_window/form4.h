// The saving notice, on screen while a new recipe is written to the file.
#pragma once

#include <QWidget>

class Form4 : public QWidget {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);
};
