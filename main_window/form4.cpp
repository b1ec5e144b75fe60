#include "main_window/form4.h"

// Placeholder until the window is laid out.
Form4::Form4(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Data Saving"));
}
