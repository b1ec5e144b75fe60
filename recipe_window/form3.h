// The recipe window: shows a stored recipe (view mode) or takes a new one
// (input mode), saves a new recipe and prints what it shows.
#pragma once

#include "recipe_window/recipe_view.h"

#include <QWidget>

struct AppState;

class Form3 : public QWidget {
    Q_OBJECT
public:
    // Deleted when closed: closing unloads the window and its contents.
    explicit Form3(AppState& state, QWidget* parent = nullptr);
    ~Form3() override;

    // View mode: every field and the body replaced, headings coloured,
    // save button and input hint hidden.
    void show_recipe(const RecipeView& recipe);
    // Input mode steps: name emptied and focused, body set to the template.
    void start_new_recipe();

signals:
    // "戻る": the window has closed itself; the main window shows the full list.
    void backRequested();
    // "終了": the program ends.
    void exitRequested();

private:
    AppState& state_;
};
