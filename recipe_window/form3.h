// The recipe window: shows a stored recipe (view mode) or takes a new one
// (input mode), saves a new recipe and prints what it shows.
#pragma once

#include "recipe_window/recipe_view.h"

#include <QWidget>

#include <memory>

struct AppState;
struct RecipeFields;
class QTimer;
namespace Ui {
class Form3;
}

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

    // "保存": checks, confirmation, and the file work with the saving notice up.
    void save_new_recipe();
    // "印刷": the print dialog, then the recipe as the controls hold it.
    void print_recipe();
    // One tick of the walking picture (the timer calls it every 100 ms).
    void walk_tick();
    int image1_left_twips() const { return image1_left_; }

signals:
    // "戻る": the window has closed itself; the main window shows the full list.
    void backRequested();
    // "終了": the program ends.
    void exitRequested();

private:
    void bring_to_front();
    void highlight_headings();
    RecipeView current_texts() const;
    void warn(const QString& text);

    AppState& state_;
    std::unique_ptr<Ui::Form3> ui_;
    QTimer* timer1_ = nullptr;
    int image1_left_ = 0; // twips; kept exact, pixels would round the 50-twip steps
};
