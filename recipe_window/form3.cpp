#include "recipe_window/form3.h"

#include "main_window/app_state.h"

// Placeholder until the window is laid out.
Form3::Form3(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("レシピ画面"));
}

Form3::~Form3() = default;

void Form3::show_recipe(const RecipeView&) {}

void Form3::start_new_recipe() {}
